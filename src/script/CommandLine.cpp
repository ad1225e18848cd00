/*
 * Turns the raw process command line into a TCommandLine. SplitCommandLine breaks it into
 * arguments with quote toggling, and CommandLineTail keeps the raw text after the program part.
 * ParseCommandLine then scans the arguments from index 1 for switches, path prefixes and
 * NAME=VALUE pairs.
 */
#include "script/CommandLine.h"

#include "common/Strings.h"

namespace tarn {

std::vector<std::string> SplitCommandLine(std::string_view s) {
  std::vector<std::string> args;
  size_t i = 0;
  for (;;) {
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ') ++i;
    if (i >= s.size()) break;
    std::string arg;
    bool quoted = false;
    // A blank inside quotes stays in the argument, and a quote in mid-word toggles without ending
    // it, so `a"b c"` gives the single argument `ab c`.
    while (i < s.size() && (quoted || static_cast<unsigned char>(s[i]) > ' ')) {
      if (s[i] == '"')
        quoted = !quoted;
      else
        arg += s[i];
      ++i;
    }
    args.push_back(std::move(arg));
  }
  return args;
}

std::string CommandLineTail(std::string_view s) {
  if (!s.empty() && s[0] == '"') {
    // For `"C:\x\setup.exe" /S` the tail starts two characters past the closing quote, at `/S`; a
    // quote that is never closed gives an empty tail.
    size_t close = s.find('"', 1);
    if (close == std::string_view::npos) return std::string();
    size_t from = close + 2;  // the closing quote and the character after it
    return from >= s.size() ? std::string() : std::string(s.substr(from));
  }
  // Without a leading quote the program part ends at the first space, so `setup.exe /S` gives `/S`
  // and `setup.exe` alone gives an empty tail.
  size_t blank = s.find(' ');
  if (blank == std::string_view::npos) return std::string();
  return std::string(s.substr(blank + 1));
}

static bool IsSwitch(std::string_view arg, std::string_view word) {
  return arg.size() == word.size() + 1 && (arg[0] == '/' || arg[0] == '-') && SameText(arg.substr(1), word);
}

TCommandLine ParseCommandLine(std::string_view cmdLine) {
  TCommandLine c;
  std::vector<std::string> args = SplitCommandLine(cmdLine);
  c.Tail = CommandLineTail(cmdLine);
  struct PathSwitch { const char* a; const char* b; std::string* out; bool found; } paths[] = {
      {"/l=", "-l=", &c.LogPath, false},
      {"/p=", "-p=", &c.PackageSource, false},
      {"/g=", nullptr, &c.GpoPath, false},
      {"/m=", nullptr, &c.SfxPath, false},
  };
  // Index 0 is the program itself.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (IsSwitch(a, "s") || IsSwitch(a, "qn")) c.Silent = true;
    if (IsSwitch(a, "update") || IsSwitch(a, "updatesetup")) c.Update = true;
    if (IsSwitch(a, "norestart")) c.NoRestart = true;
    std::string lower = LowerCase(a);
    for (auto& p : paths) {
      if (p.found) continue;
      // Each path switch takes only its first occurrence. The value is cut after the
      // three-character prefix of the lower-cased argument, so `/L=C:\Log.txt` stores
      // `c:\log.txt`.
      if (lower.rfind(p.a, 0) == 0 || (p.b && lower.rfind(p.b, 0) == 0)) {
        *p.out = lower.substr(3);
        p.found = true;
      }
    }
    // Only arguments that do not start with '/' or '-' and contain '=' become variables. They are
    // split at the first '=', with the name upper-cased and the value kept as written.
    if (!a.empty() && a[0] != '/' && a[0] != '-') {
      size_t eq = a.find('=');
      if (eq != std::string::npos) c.Variables.emplace_back(UpperCase(a.substr(0, eq)), a.substr(eq + 1));
    }
  }
  return c;
}

}  // namespace tarn
