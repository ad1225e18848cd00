// One registry key, opened or created in a registry view (0, KEY_WOW64_32KEY or
// KEY_WOW64_64KEY, added to the access rights), closed when the object goes. Every
// registry access of the engine goes through it.
#pragma once
#include <windows.h>

#include <optional>
#include <string>

namespace tarn {

class TRegistryKey {
 public:
  TRegistryKey() = default;
  // `error` (optional) receives the system's code; the key is empty on failure.
  static TRegistryKey Open(HKEY root, const std::string& path, REGSAM access, REGSAM view, LONG* error = nullptr);
  static TRegistryKey Create(HKEY root, const std::string& path, REGSAM access, REGSAM view, LONG* error = nullptr);
  TRegistryKey(TRegistryKey&& other) noexcept : key_(other.key_) { other.key_ = nullptr; }
  TRegistryKey& operator=(TRegistryKey&& other) noexcept;
  TRegistryKey(const TRegistryKey&) = delete;
  TRegistryKey& operator=(const TRegistryKey&) = delete;
  ~TRegistryKey();

  explicit operator bool() const { return key_ != nullptr; }
  HKEY Handle() const { return key_; }
  // A REG_SZ or REG_EXPAND_SZ value as stored (references unexpanded); nullopt when
  // absent or of another type. `value` nullptr or "": the default value.
  std::optional<std::string> ReadString(const char* value) const;
  LONG WriteString(const char* value, const std::string& data) const;
  LONG DeleteValue(const char* value) const;

 private:
  explicit TRegistryKey(HKEY key) : key_(key) {}
  HKEY key_ = nullptr;
};

}  // namespace tarn
