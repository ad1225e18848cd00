/*
 * Wraps an HKEY with move-only ownership. Open and Create return an empty object on failure, and a
 * move hands the handle over and leaves the source empty. The destructor or a move assignment
 * closes the held key, and the value methods answer ERROR_INVALID_HANDLE or nullopt while the
 * object is empty.
 */
#include "common/win32/RegistryKey.h"

#include <vector>

namespace tarn {

TRegistryKey TRegistryKey::Open(HKEY root, const std::string& path, REGSAM access, REGSAM view, LONG* error) {
  HKEY h = nullptr;
  // A null root is refused before the registry API sees it.
  LONG e = root ? RegOpenKeyExA(root, path.c_str(), 0, access | view, &h) : ERROR_INVALID_HANDLE;
  if (error) *error = e;
  return e == ERROR_SUCCESS ? TRegistryKey(h) : TRegistryKey();
}

TRegistryKey TRegistryKey::Create(HKEY root, const std::string& path, REGSAM access, REGSAM view, LONG* error) {
  HKEY h = nullptr;
  LONG e = root ? RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, access | view, nullptr, &h, nullptr)
                : ERROR_INVALID_HANDLE;
  if (error) *error = e;
  return e == ERROR_SUCCESS ? TRegistryKey(h) : TRegistryKey();
}

TRegistryKey& TRegistryKey::operator=(TRegistryKey&& other) noexcept {
  if (this != &other) {
    // The key already held is closed before the other's handle is taken, so assignment never leaks
    // it.
    if (key_) RegCloseKey(key_);
    key_ = other.key_;
    other.key_ = nullptr;
  }
  return *this;
}

TRegistryKey::~TRegistryKey() {
  if (key_) RegCloseKey(key_);
}

std::optional<std::string> TRegistryKey::ReadString(const char* value) const {
  if (!key_) return std::nullopt;
  DWORD type = 0, size = 0;
  LONG e = RegQueryValueExA(key_, value, nullptr, &type, nullptr, &size);
  if (e != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
  std::vector<char> buf;
  for (int attempt = 0; attempt < 4; ++attempt) {  // the value may grow between the calls
    // Two spare zero bytes keep the text terminated even when the stored data lacks its null.
    buf.assign(size + 2, '\0');
    DWORD got = size;
    e = RegQueryValueExA(key_, value, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &got);
    size = got;
    if (e != ERROR_MORE_DATA) break;
  }
  if (e != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
  // strnlen stops at the first null within the returned size, so the stored terminator and
  // anything after it are dropped.
  return std::string(buf.data(), strnlen(buf.data(), size));
}

LONG TRegistryKey::WriteString(const char* value, const std::string& data) const {
  if (!key_) return ERROR_INVALID_HANDLE;
  // The size passed counts the terminating null, as REG_SZ data expects.
  return RegSetValueExA(key_, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                        static_cast<DWORD>(data.size() + 1));
}

LONG TRegistryKey::DeleteValue(const char* value) const {
  if (!key_) return ERROR_INVALID_HANDLE;
  return RegDeleteValueA(key_, value);
}

}  // namespace tarn
