// The system facts the engine reads (owner, rights, locale formats, folders).
#pragma once
#include <string>

namespace tarn {

// The system facts the predefined variables need. The Windows implementation is
// TWin32SystemInfo (platform/win32/WinSystemInfo.h); tests may supply their own.
class ISystemInfo {
 public:
  virtual ~ISystemInfo() = default;
  // HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion (Windows 9x: ...\Windows\CurrentVersion),
  // values "RegisteredOwner" and "RegisteredOrganization"; empty when absent.
  virtual std::string RegisteredOwner() = 0;
  virtual std::string RegisteredOrganization() = 0;
  // ALLUSERS: NT family, member of the local Administrators group and, on
  // version 6 or later, an elevated process token. False on Windows 9x.
  virtual bool InstallsForAllUsers() = 0;
  // Current date in the user locale's short date format, time in its long time format.
  virtual std::string ShortDate() = 0;
  virtual std::string LongTime() = 0;
  // Facts of the default target folder (bootstrap). Folders without a trailing
  // backslash; empty when unknown.
  virtual bool IsWindows9x() { return false; }
  virtual std::string ProgramFilesFolder() { return std::string(); }
  virtual std::string PersonalFolder() { return std::string(); }  // the user's documents folder
};

}  // namespace tarn
