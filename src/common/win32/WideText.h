// Text between the ANSI code page the engine works in and the wide text of the
// interfaces that take only Unicode (COM, logon and token process creation,
// network shares, the service and task interfaces).
#pragma once
#include <windows.h>

#include <string>

namespace tarn {

inline std::wstring Wide(const std::string& s) {
  int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
  std::wstring w(n > 0 ? n : 1, L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, &w[0], n);
  w.resize(n > 0 ? n - 1 : 0);
  return w;
}

// A null pointer gives the empty text.
inline std::string Narrow(const wchar_t* w) {
  if (!w) return std::string();
  int n = WideCharToMultiByte(CP_ACP, 0, w, -1, nullptr, 0, nullptr, nullptr);
  std::string s(n > 0 ? n : 1, '\0');
  if (n > 0) WideCharToMultiByte(CP_ACP, 0, w, -1, &s[0], n, nullptr, nullptr);
  s.resize(n > 0 ? n - 1 : 0);
  return s;
}

}  // namespace tarn
