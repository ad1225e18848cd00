#include <cstdio>
int main() { std::fprintf(stderr, "orux: not built yet\n"); return 1; }
