// A console program that appends its command line and its working folder, one
// line "command line|folder", to the file named by TARN_ARGSLOG (web server tests:
// it stands in for the ASP.NET registration tool).
#include <windows.h>

#include <cstdio>

int main() {
  char path[MAX_PATH] = {0}, folder[MAX_PATH] = {0};
  if (!GetEnvironmentVariableA("TARN_ARGSLOG", path, sizeof path)) return 2;
  GetCurrentDirectoryA(sizeof folder, folder);
  FILE* f = std::fopen(path, "ab");
  if (!f) return 3;
  std::fprintf(f, "%s|%s\r\n", GetCommandLineA(), folder);
  std::fclose(f);
  return 0;
}
