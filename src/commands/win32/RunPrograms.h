// Starting programs and looking at processes and windows: the operations the
// program commands share with other commands (the .NET tool commands start their
// tools through RunShellProgram). Every handle these open is closed before they
// return. None of them switches file-system redirection: a caller that wants it
// off takes TRedirectionOff on the thread that calls them.
#pragma once
#include <cstdint>
#include <string>

namespace tarn {

// Starts a program through the shell ("open", then the file's default verb when
// that fails), in `folder` (empty: the current folder), shown or hidden. When
// `wait` is set it waits for the program's end in steps of one second, dispatching
// the calling thread's pending window messages before each step when
// `pumpMessages` is set (a caller on the user-interface thread). The result is the
// exit code (259 while the program still runs), -1 when the shell cannot start
// it, 0 when the shell started it without a process of its own (a document handed
// to a program that was already running).
int32_t RunShellProgram(const std::string& program, const std::string& parameters, const std::string& folder,
                        bool show, bool wait, bool pumpMessages = false);

// Starts a command line with CreateProcess (under the engine's account when `user`
// is empty or Windows is not of the NT family; otherwise with
// CreateProcessWithLogonW), in a new console, with the environment built from
// `environment` (empty: inherited) and the window state of `showCode`. Result: the
// exit code, or -1 (no CreateProcessWithLogonW) / -11 (creation failed).
int32_t RunProcessAs(const std::string& domain, const std::string& user, const std::string& password,
                     int32_t showCode, bool wait, const std::string& environment, const std::string& commandLine);

// Starts a command line as the desktop user (the token of the shell's process)
// when the engine runs elevated and the desktop does not; otherwise directly
// under the engine's account. Results as RunProcessAs, and -7, -8, -9 when the
// shell's process, its token or the duplicate cannot be had, 0 without
// CreateProcessWithTokenW.
int32_t RunAsDesktopUser(const std::string& commandLine, const std::string& environment, int32_t showCode,
                         bool wait);

// Whether a running process's executable file name equals `fileName` (ASCII case ignored).
bool IsProcessRunning(const std::string& fileName);

// Finds the first top-level window whose class name contains `classPart` and
// whose text contains `titlePart` (empty parts match anything; both empty: no
// window). With `close` it is sent WM_CANCELMODE and WM_CLOSE (posted). True when
// a window matched.
bool CloseMatchingWindow(const std::string& classPart, const std::string& titlePart, bool close);

}  // namespace tarn
