// TWin32SystemInfo: the system facts of the predefined variables, read from
// Windows (registry, locale, security token). Windows layer only.
#pragma once
#include "platform/SystemInfo.h"

namespace tarn {

class TWin32SystemInfo : public ISystemInfo {
 public:
  std::string RegisteredOwner() override;
  std::string RegisteredOrganization() override;
  bool InstallsForAllUsers() override;
  std::string ShortDate() override;   // GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE)
  std::string LongTime() override;    // GetTimeFormatA(LOCALE_USER_DEFAULT, 0)

  bool IsWindows9x() override { return IsWindows9xSystem(); }
  std::string ProgramFilesFolder() override;  // CSIDL_PROGRAM_FILES
  std::string PersonalFolder() override;      // CSIDL_PERSONAL

  // Windows 95/98/Me (platform VER_PLATFORM_WIN32_WINDOWS).
  static bool IsWindows9xSystem();
  // Major version of Windows (OsVersion).
  static unsigned MajorVersion();
};

}  // namespace tarn
