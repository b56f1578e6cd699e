#include "front/front.h"

int main() { return 0; }
