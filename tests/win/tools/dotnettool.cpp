// A stand-in for a framework tool (ngen, installutil, regasm, gacutil) in the .NET
// command tests. Copied under the tool's name, it appends one line to
// "<its path>.log": the current folder, "|", and its command line after the
// program name; then it exits with the number in "<its path>.code" (0 without one).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main() {
  char self[MAX_PATH + 1] = {0};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  const char* line = GetCommandLineA();
  // Skip the program name (quoted or not) and the blanks after it.
  if (*line == '"') {
    ++line;
    while (*line && *line != '"') ++line;
    if (*line) ++line;
  } else {
    while (*line && *line != ' ' && *line != '\t') ++line;
  }
  while (*line == ' ' || *line == '\t') ++line;
  char folder[MAX_PATH + 1] = {0};
  GetCurrentDirectoryA(MAX_PATH, folder);
  std::string log = std::string(self) + ".log";
  if (FILE* f = std::fopen(log.c_str(), "ab")) {
    std::fprintf(f, "%s|%s\n", folder, line);
    std::fclose(f);
  }
  int code = 0;
  std::string config = std::string(self) + ".code";
  if (FILE* f = std::fopen(config.c_str(), "rb")) {
    if (std::fscanf(f, "%d", &code) != 1) code = 0;
    std::fclose(f);
  }
  return code;
}
