// Registry helpers for the Windows tests (plain Win32 calls): seed values, ask whether
// keys and values exist, read a value as text. `view` is 0, KEY_WOW64_32KEY or
// KEY_WOW64_64KEY.
#pragma once
#ifdef _WIN32
#include <windows.h>

#include <string>

namespace tarn::test {

// Writes a value, creating the key; false on failure.
inline bool SeedValue(HKEY root, REGSAM view, const std::string& key, const std::string& name, DWORD type,
                      const void* data, DWORD size) {
  HKEY h;
  if (RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &h, nullptr) != ERROR_SUCCESS)
    return false;
  bool ok = RegSetValueExA(h, name.c_str(), 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
  RegCloseKey(h);
  return ok;
}

inline bool SeedText(HKEY root, REGSAM view, const std::string& key, const std::string& name,
                     const std::string& text, DWORD type = REG_SZ) {
  return SeedValue(root, view, key, name, type, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

inline bool KeyExists(HKEY root, REGSAM view, const std::string& key) {
  HKEY h;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ | view, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

inline bool ValueExists(HKEY root, REGSAM view, const std::string& key, const std::string& name) {
  HKEY h;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ | view, &h) != ERROR_SUCCESS) return false;
  bool ok = RegQueryValueExA(h, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(h);
  return ok;
}

// A value's data as text, "<no key>" or "<no value>".
inline std::string ValueText(HKEY root, REGSAM view, const std::string& key, const char* value) {
  HKEY h;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_QUERY_VALUE | view, &h) != ERROR_SUCCESS) return "<no key>";
  char buf[1024];
  DWORD size = sizeof buf - 1;
  LONG r = RegQueryValueExA(h, value, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(h);
  if (r != ERROR_SUCCESS) return "<no value>";
  buf[size] = 0;
  return buf;
}

}  // namespace tarn::test
#endif
