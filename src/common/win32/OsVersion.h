// The Windows version, read once per process (it cannot change while the engine runs;
// a compatibility mode set for the program is what it reports).
#pragma once
#include <windows.h>

namespace tarn {

struct TOsVersion {
  DWORD major = 0, minor = 0, build = 0;
  DWORD platform = VER_PLATFORM_WIN32_NT;  // VER_PLATFORM_WIN32_WINDOWS: Windows 95, 98 or Me
  bool known = false;                      // GetVersionExA answered
};
const TOsVersion& OsVersion();

inline bool IsWindows9x() { return OsVersion().platform == VER_PLATFORM_WIN32_WINDOWS; }
inline bool IsWindowsNt() { return OsVersion().platform == VER_PLATFORM_WIN32_NT; }

}  // namespace tarn
