#include "installer/win32/MsiLib.h"

#include <windows.h>

#include <mutex>
#include <vector>

namespace tarn {

namespace {

struct MsiFunctions {
  using QueryProductState = int(WINAPI*)(const char*);
  using GetProductInfo = UINT(WINAPI*)(const char*, const char*, char*, DWORD*);
  QueryProductState queryProductState = nullptr;
  GetProductInfo getProductInfo = nullptr;
};

const MsiFunctions& Msi() {
  static MsiFunctions f;
  static std::once_flag once;
  std::call_once(once, [] {
    HMODULE m = LoadLibraryA("msi.dll");
    if (!m) return;
    f.queryProductState = reinterpret_cast<MsiFunctions::QueryProductState>(GetProcAddress(m, "MsiQueryProductStateA"));
    f.getProductInfo = reinterpret_cast<MsiFunctions::GetProductInfo>(GetProcAddress(m, "MsiGetProductInfoA"));
  });
  return f;
}

}  // namespace

std::optional<int> MsiProductState(const std::string& productCode) {
  if (!Msi().queryProductState) return std::nullopt;
  return Msi().queryProductState(productCode.c_str());
}

std::optional<std::string> MsiProductInfo(const std::string& productCode, const std::string& property) {
  if (!Msi().getProductInfo) return std::nullopt;
  std::vector<char> buf(256);
  for (int attempt = 0; attempt < 2; ++attempt) {
    DWORD size = static_cast<DWORD>(buf.size());
    UINT r = Msi().getProductInfo(productCode.c_str(), property.c_str(), buf.data(), &size);
    if (r == ERROR_SUCCESS) return std::string(buf.data(), size);
    if (r != ERROR_MORE_DATA) return std::nullopt;
    buf.resize(size + 1);
  }
  return std::nullopt;
}

}  // namespace tarn
