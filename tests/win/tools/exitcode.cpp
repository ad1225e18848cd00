// A console program for the program-command tests: exitcode CODE [MILLISECONDS [FILE]]
// sleeps for the given time, writes its environment (one NAME=VALUE a line) to FILE
// when one is named, and exits with CODE.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  int code = argc > 1 ? std::atoi(argv[1]) : 0;
  if (argc > 2) Sleep(static_cast<DWORD>(std::atoi(argv[2])));
  if (argc > 3) {
    FILE* f = std::fopen(argv[3], "wb");
    if (!f) return 99;
    char* block = GetEnvironmentStringsA();
    for (const char* p = block; p && *p; p += lstrlenA(p) + 1) std::fprintf(f, "%s\n", p);
    if (block) FreeEnvironmentStringsA(block);
    std::fclose(f);
  }
  return code;
}
