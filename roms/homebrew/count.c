/* A small cartridge in C to try the developer's tools on: it fills a table from a function and
   leaves a result to check. */
unsigned char counter;
unsigned char table[8];
unsigned char result;

void bump(void) {
    ++counter;
    table[counter & 7] = counter;
}

int main(void) {
    while (counter < 5) bump();
    result = 42;
    for (;;) {
    }
    return 0;
}
