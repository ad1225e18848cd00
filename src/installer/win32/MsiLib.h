// Windows Installer (msi.dll), bound by name at first use: a missing library makes
// every query fail instead of stopping the engine from loading.
#pragma once
#include <optional>
#include <string>

namespace tarn {

constexpr int kInstallStateDefault = 5;  // INSTALLSTATE_DEFAULT: installed for this user or machine

// MsiQueryProductStateA; nullopt when msi.dll or the function is unavailable.
std::optional<int> MsiProductState(const std::string& productCode);
// MsiGetProductInfoA; nullopt when the query fails.
std::optional<std::string> MsiProductInfo(const std::string& productCode, const std::string& property);

}  // namespace tarn
