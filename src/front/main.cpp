#include "front/internal.h"

int main(int argc, char **argv) { return front_main(argc, argv); }
