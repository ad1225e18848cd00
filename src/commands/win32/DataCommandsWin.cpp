// Data commands of the Win32 layer: Convert Path, Get Temporary File, Get
// Environment, and the Windows case mapping and text-file access that the
// portable data commands use.
#include <windows.h>

#include <cstdio>

#include <algorithm>
#include <vector>

#include "commands/DataCommands.h"
#include "commands/DotNetRules.h"
#include "commands/ProgramCommands.h"
#include "commands/SystemCommands.h"
#include "commands/ServiceCommands.h"
#include "commands/IisRules.h"
#include "platform/Wow64.h"
#include "common/win32/WinFiles.h"
#include "script/LauncherState.h"
#include "script/CommandTable.h"
#include "script/Registrations.h"
#include "variables/VariableManager.h"

namespace tarn {

namespace {

// ---- case mapping by the user locale ----------------------------------------------------------


// ---- Convert Path -------------------------------------------------------------------------------------

// The folder part of a path: up to the last '\' or ':', without the backslash
// unless it follows a drive colon or another backslash ("C:\Dir" -> "C:\").
std::string ParentOf(const std::string& p) {
  size_t i = p.find_last_of("\\:");
  if (i == std::string::npos) return std::string();
  if (p[i] == '\\' && i > 0 && p[i - 1] != '\\' && p[i - 1] != ':') return p.substr(0, i);
  return p.substr(0, i + 1);
}

// Long form, component by component: each existing component gets the name the
// file system reports; a component that does not exist keeps its text.
std::string LongPathOf(std::string p) {
  p.erase(std::remove(p.begin(), p.end(), '"'), p.end());
  if (!p.empty() && p.back() == '\\') p.pop_back();
  std::string parent = ParentOf(p);
  if (parent.size() >= p.size()) return p;                       // a drive or root: its own parent
  if (p.find_first_of("*?") != std::string::npos) return p;       // never let a pattern pick a name
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(p.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return p;
  FindClose(h);
  if (parent.empty()) return fd.cFileName;
  std::string head = LongPathOf(parent);
  if (parent.back() != ':' && (head.empty() || head.back() != '\\')) head += '\\';
  return head + fd.cFileName;
}

void ConvertPath(TCommandContext& c) {
  TRedirectionOff redirection;
  std::string name = c.Raw(1);
  TVariableManager& v = c.Vars();
  std::string value = v.ExpandPath(v.GetVariable(name));
  std::string result;
  if (c.Flag(2)) {
    // A path whose short form cannot be obtained (it does not exist) stays as it is.
    std::vector<char> buf(32768);
    DWORD n = GetShortPathNameA(value.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
    result = (n > 0 && n < buf.size()) ? std::string(buf.data(), n) : value;
  } else {
    result = LongPathOf(value);
  }
  c.StoreResultNamed(name, result);
}

// ---- Get Temporary File, Get Environment -------------------------------------------------------------

std::string EngineTempFolder() {
  std::string folder = Launcher().TempFolder;
  if (!folder.empty()) return folder;
  char buf[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof buf, buf);
  return (n > 0 && n < sizeof buf) ? std::string(buf, n) : std::string();
}

void GetTemporaryFile(TCommandContext& c) {
  TRedirectionOff redirection;
  char buf[MAX_PATH + 1];
  std::string result;
  if (GetTempFileNameA(EngineTempFolder().c_str(), "oru", 0, buf)) result = buf;
  c.StoreResult(1, result);
}

void GetEnvironment(TCommandContext& c) {
  TRedirectionOff redirection;
  std::string name = c.Text(1);
  std::string result;
  if (!name.empty()) {
    std::string source = "%" + name + "%";
    std::vector<char> buf(0x41000);
    DWORD n = ExpandEnvironmentStringsA(source.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
    result = (n > 0 && n <= buf.size()) ? std::string(buf.data()) : source;
  } else if (LPCH block = GetEnvironmentStringsA()) {
    for (const char* p = block; *p; p += strlen(p) + 1) {
      if (!result.empty()) result += kNewlineMarker;
      result += p;
    }
    FreeEnvironmentStringsA(block);
  }
  c.StoreResult(2, result);
}

}  // namespace

void RegisterDataCommandsWin(TCommandTable& t) {
  DescribeSystemCommands(t);
  t.Attach(kConvertPathCommand, ConvertPath);
  t.Attach(kGetTemporaryFileCommand, GetTemporaryFile);
  t.Attach(kGetEnvironmentCommand, GetEnvironment);
  RegisterSystemCommandsWin(t);
  RegisterProgramCommandsWin(t);
  RegisterServiceCommandsWin(t);
  RegisterDotNetCommandsWin(t);
  RegisterIisCommandsWin(t);
}

}  // namespace tarn
