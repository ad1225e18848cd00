/*
 * Turns a Win32 error code into the system's message text, trimmed of trailing breaks.
 */
#include "common/WinError.h"

#include <windows.h>

namespace tarn {

std::string SystemErrorText(unsigned long code) {
  char buf[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf,
                           sizeof buf, nullptr);
  // n is 0 when no message exists, so the numbered fallback below applies.
  std::string r(buf, n);
  while (!r.empty() && (r.back() == '\r' || r.back() == '\n' || r.back() == ' ')) r.pop_back();
  if (r.empty()) r = "Windows error " + std::to_string(code);
  return r;
}

}  // namespace tarn
