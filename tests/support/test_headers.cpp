// Compiles the headers every test program shares once; the test programs reuse them.
int main() { return 0; }
