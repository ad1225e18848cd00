// Windows Installer (msi.dll), bound by name at first use: a missing library makes
// every call fail instead of stopping the engine from loading. The table holds the
// functions the engine uses; a member is null when msi.dll lacks it.
#pragma once
#include <windows.h>
#include <msi.h>
#include <msiquery.h>

#include <optional>
#include <string>

namespace tarn {

constexpr int kInstallStateDefault = 5;  // INSTALLSTATE_DEFAULT: installed for this user or machine
constexpr int kInstallStateAdvertised = 1;

struct TMsiApi {
#define TARN_MSI_FUNCTION(name) decltype(&::name) name = nullptr;
  TARN_MSI_FUNCTION(MsiQueryProductStateA)
  TARN_MSI_FUNCTION(MsiGetProductInfoA)
  TARN_MSI_FUNCTION(MsiEnableLogA)
  TARN_MSI_FUNCTION(MsiSetInternalUI)
  TARN_MSI_FUNCTION(MsiSetExternalUIA)
  TARN_MSI_FUNCTION(MsiInstallProductA)
  TARN_MSI_FUNCTION(MsiApplyPatchA)
  TARN_MSI_FUNCTION(MsiSourceListAddSourceA)
  TARN_MSI_FUNCTION(MsiOpenPackageA)
  TARN_MSI_FUNCTION(MsiSetPropertyA)
  TARN_MSI_FUNCTION(MsiDoActionA)
  TARN_MSI_FUNCTION(MsiGetMode)
  TARN_MSI_FUNCTION(MsiCloseHandle)
  TARN_MSI_FUNCTION(MsiOpenDatabaseA)
  TARN_MSI_FUNCTION(MsiDatabaseOpenViewA)
  TARN_MSI_FUNCTION(MsiViewExecute)
  TARN_MSI_FUNCTION(MsiViewFetch)
  TARN_MSI_FUNCTION(MsiViewModify)
  TARN_MSI_FUNCTION(MsiViewClose)
  TARN_MSI_FUNCTION(MsiCreateRecord)
  TARN_MSI_FUNCTION(MsiRecordGetInteger)
  TARN_MSI_FUNCTION(MsiRecordSetInteger)
  TARN_MSI_FUNCTION(MsiRecordGetStringA)
  TARN_MSI_FUNCTION(MsiRecordSetStringA)
  TARN_MSI_FUNCTION(MsiGetSummaryInformationA)
  TARN_MSI_FUNCTION(MsiSummaryInfoGetPropertyA)
  TARN_MSI_FUNCTION(MsiSummaryInfoSetPropertyA)
  TARN_MSI_FUNCTION(MsiSummaryInfoPersist)
  TARN_MSI_FUNCTION(MsiDatabaseCommit)
#undef TARN_MSI_FUNCTION
  bool loaded = false;  // msi.dll itself was found
};

// The bound functions (loaded once, thread-safe).
const TMsiApi& MsiApi();

// A handle closed by MsiCloseHandle when it goes.
class TMsiHandle {
 public:
  TMsiHandle() = default;
  explicit TMsiHandle(MSIHANDLE h) : h_(h) {}
  ~TMsiHandle() { Reset(); }
  TMsiHandle(TMsiHandle&& o) noexcept : h_(o.h_) { o.h_ = 0; }
  TMsiHandle& operator=(TMsiHandle&& o) noexcept {
    if (this != &o) {
      Reset();
      h_ = o.h_;
      o.h_ = 0;
    }
    return *this;
  }
  TMsiHandle(const TMsiHandle&) = delete;
  TMsiHandle& operator=(const TMsiHandle&) = delete;
  MSIHANDLE Get() const { return h_; }
  MSIHANDLE* Out() {
    Reset();
    return &h_;
  }
  explicit operator bool() const { return h_ != 0; }
  void Reset() {
    if (h_ && MsiApi().MsiCloseHandle) MsiApi().MsiCloseHandle(h_);
    h_ = 0;
  }

 private:
  MSIHANDLE h_ = 0;
};

// MsiQueryProductStateA; nullopt when msi.dll or the function is unavailable.
std::optional<int> MsiProductState(const std::string& productCode);
// MsiGetProductInfoA; nullopt when the query fails.
std::optional<std::string> MsiProductInfo(const std::string& productCode, const std::string& property);

}  // namespace tarn
