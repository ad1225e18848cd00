// Program and process commands: the rules that need no operating system. The
// Win32 layer (win32/RunPrograms.cpp, win32/ProgramCommandsWin.cpp) starts the
// processes and walks the windows and process lists; what it builds and how it
// matches comes from here.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

// Command names.
inline constexpr const char* kRunProgramCommand = "Run Program";
inline constexpr const char* kRunProgramAsCommand = "Run Program As";
inline constexpr const char* kCheckProcessCommand = "Check Process";
inline constexpr const char* kTerminateProgramCommand = "Terminate Program";
inline constexpr const char* kRunLightModeSetupCommand = "Run Light Mode Setup";

// The user name of "Run Program As" that asks for the desktop user's account.
inline constexpr const char* kDesktopUserName = "$VOXL_UAC$";

// Win32 layer: attaches the handlers (called by RegisterDataCommandsWin).
class TCommandTable;
void RegisterProgramCommandsWin(TCommandTable& t);

// Result codes stored in place of an exit code.
inline constexpr int32_t kStartFailed = -1;          // shell start failed; no CreateProcessWithLogonW
inline constexpr int32_t kShellProcessDenied = -7;   // desktop user: the shell's process cannot be opened
inline constexpr int32_t kShellTokenDenied = -8;     // desktop user: its token cannot be opened
inline constexpr int32_t kTokenNotDuplicated = -9;   // desktop user: the token cannot be duplicated
inline constexpr int32_t kCreateProcessFailed = -11; // process creation failed
inline constexpr int32_t kStillActive = 259;         // STILL_ACTIVE: read while the program runs

// "\"program\" parameters": the blank follows the closing quote also when there
// are no parameters.
std::string ProgramCommandLine(const std::string& program, const std::string& parameters);

// The environment block of a started program: the text cut into lines at each
// CR LF (a trailing CR LF adds no empty line), each line ended by one NUL, the
// block by a second NUL. The empty text gives the empty block: no block at all,
// the program inherits the engine's environment.
std::string EnvironmentBlock(const std::string& text);

// The window state (SW_...) of a "Run Program As" show code. `direct` is a start
// under the engine's own account; codes outside 0 to 4 hide the window then and
// show it normally under another account or as the desktop user.
int ShowCodeWindowState(int32_t code, bool direct);

// Whether a top-level window matches the parts of "Terminate Program": an empty
// part matches anything, otherwise it must occur in the class name or the window
// text (case-sensitive). Callers treat both parts empty as "nothing to close".
bool WindowMatches(const std::string& className, const std::string& title, const std::string& classPart,
                   const std::string& titlePart);

// The file-name part of a process entry's executable (entries may hold full paths).
std::string ProcessFileName(std::string_view exeFile);
// Whether a process entry is the process "Check Process" asks for: its file-name
// part equals the name ignoring ASCII letter case. A name with a folder part
// never equals a file-name part.
bool ProcessNameMatches(std::string_view exeFile, std::string_view name);

// ---- Run Light Mode Setup --------------------------------------------------------------------------

// The support files a setup program finds beside itself by its base name.
inline constexpr const char* kCompanionExtensions[] = {".res", ".msi", ".msp"};

// The name of the N-th candidate for the program built from a compiled script
// file, in the script's folder: the script's name without its final extension,
// "~" and N, then ".exe". The author's file keeps its name.
std::string LightModeProgramPath(const std::string& scriptPath, unsigned n);
// The base name a setup program gives its support files: its file name without
// the final extension ("C:\a\b~1.exe" -> "b~1").
std::string SetupBaseName(const std::string& programPath);

}  // namespace tarn
