#include "common/win32/WinError.h"

#include <windows.h>

namespace tarn {

std::string FillMessageInserts(const std::string& message, const std::string& object) {
  std::string r;
  for (size_t i = 0; i < message.size(); ++i) {
    char c = message[i];
    if (c != '%' || i + 1 >= message.size()) {
      r += c;
      continue;
    }
    char n = message[i + 1];
    if (n >= '1' && n <= '9') {
      // "%1" names the object; later inserts have nothing to say here.
      if (n == '1') r += object;
      ++i;
      while (i + 1 < message.size() && message[i + 1] >= '0' && message[i + 1] <= '9') ++i;
      // "%1!s!"-style format specifications belong to the insert.
      if (i + 1 < message.size() && message[i + 1] == '!') {
        size_t close = message.find('!', i + 2);
        if (close != std::string::npos) i = close;
      }
    } else if (n == '%' || n == '!' || n == '.') {
      r += n;  // escaped characters
      ++i;
    } else if (n == 'n' || n == 'r') {
      r += n == 'n' ? "\r\n" : "\r";
      ++i;
    } else if (n == '0') {
      ++i;  // "%0" ends a message without a line break
    } else {
      r += c;
    }
  }
  // Without an object, "for ." and the like read badly: drop a blank left before the end.
  if (object.empty()) {
    for (size_t p; (p = r.find(" .")) != std::string::npos;) r.erase(p, 1);
    for (size_t p; (p = r.find("  ")) != std::string::npos;) r.erase(p, 1);
  }
  return r;
}

std::string SystemErrorText(unsigned long code, const std::string& object) {
  char buf[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf,
                           sizeof buf, nullptr);
  std::string r = FillMessageInserts(std::string(buf, n), object);
  while (!r.empty() && (r.back() == '\r' || r.back() == '\n' || r.back() == ' ')) r.pop_back();
  if (r.empty()) r = "Windows error " + std::to_string(code);
  return r;
}

}  // namespace tarn
