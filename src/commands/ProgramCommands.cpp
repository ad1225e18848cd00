/*
 * Pure string rules behind the program and process commands: the quoted command line, the
 * environment block, show-code mapping, window and process-name matching, and the names used by
 * light-mode setup. The functions keep no state, so the Win32 layer can call them in any order
 * while it starts processes or walks windows and process lists.
 */
#include "commands/ProgramCommands.h"

#include "common/Strings.h"

namespace tarn {

std::string ProgramCommandLine(const std::string& program, const std::string& parameters) {
  return "\"" + program + "\" " + parameters;
}

std::string EnvironmentBlock(const std::string& text) {
  if (text.empty()) return std::string();
  std::string block;
  size_t start = 0;
  // Trace: "A\r\nB\r\n" appends "A" and a NUL, then "B" and a NUL, and the final push adds the
  // second NUL, giving "A\0B\0\0".
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    block.append(text, start, end - start);
    block.push_back('\0');
    // When no CR LF ends the text, start goes one past its size; the loop condition stops there
    // either way.
    start = end + 2;
  }
  block.push_back('\0');
  return block;
}

int ShowCodeWindowState(int32_t code, bool direct) {
  switch (code) {
    case 0: return 5;  // SW_SHOW
    case 1: return 0;  // SW_HIDE
    case 2: return 3;  // SW_SHOWMAXIMIZED
    case 3: return 2;  // SW_SHOWMINIMIZED
    case 4: return 7;  // SW_SHOWMINNOACTIVE
    // Both the negative codes and those above 4 end up here.
    default: return direct ? 0 : 1;  // SW_HIDE or SW_SHOWNORMAL
  }
}

bool WindowMatches(const std::string& className, const std::string& title, const std::string& classPart,
                   const std::string& titlePart) {
  // Both parts empty match every window.
  return (classPart.empty() || className.find(classPart) != std::string::npos) &&
         (titlePart.empty() || title.find(titlePart) != std::string::npos);
}

std::string ProcessFileName(std::string_view exeFile) { return ExtractFileName(exeFile); }

bool ProcessNameMatches(std::string_view exeFile, std::string_view name) {
  return !name.empty() && SameText(ProcessFileName(exeFile), name);
}

// With script file name "b.iss" and n 2, the file name part is "b~2.exe".
std::string LightModeProgramPath(const std::string& scriptPath, unsigned n) {
  return ExtractFilePath(scriptPath) + StripFinalExtension(ExtractFileName(scriptPath)) + "~" + std::to_string(n) +
         ".exe";
}

std::string SetupBaseName(const std::string& programPath) { return StripFinalExtension(ExtractFileName(programPath)); }

}  // namespace tarn
