/*
 * Fills the version once through a function-local static. If GetVersionExA fails, the zeros, the
 * NT platform and known=false remain.
 */
#include "common/win32/OsVersion.h"

namespace tarn {

const TOsVersion& OsVersion() {
  static const TOsVersion version = [] {
    TOsVersion v;
    OSVERSIONINFOA vi{};
    // GetVersionExA needs this size field set to accept the structure.
    vi.dwOSVersionInfoSize = sizeof vi;
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
    if (GetVersionExA(&vi)) {
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
      v.major = vi.dwMajorVersion;
      v.minor = vi.dwMinorVersion;
      v.build = vi.dwBuildNumber;
      v.platform = vi.dwPlatformId;
      v.known = true;
    }
    return v;
  }();
  return version;
}

}  // namespace tarn
