/*
 * Binds msi.dll's functions into one process-wide table the first time it is asked for, and wraps
 * two product queries on it. std::call_once makes the load and binding happen once, even when
 * several threads ask at the same moment. If the library is missing, the table stays all null and
 * `loaded` stays false. A function the library lacks stays null, so callers check a member before
 * calling it.
 */
#include "installer/win32/MsiLib.h"

#include <mutex>
#include <vector>

namespace tarn {

const TMsiApi& MsiApi() {
  static TMsiApi f;
  static std::once_flag once;
  std::call_once(once, [] {
    HMODULE m = LoadLibraryA("msi.dll");
    // The module is never unloaded, so the bound pointers stay valid for the rest of the process.
    if (!m) return;
    f.loaded = true;
// Each member is set from GetProcAddress under its own name and cast to the type declared for it
// in the table.
#define TARN_BIND(name) f.name = reinterpret_cast<decltype(f.name)>(reinterpret_cast<void*>(GetProcAddress(m, #name)));
    TARN_BIND(MsiQueryProductStateA)
    TARN_BIND(MsiGetProductInfoA)
    TARN_BIND(MsiEnableLogA)
    TARN_BIND(MsiSetInternalUI)
    TARN_BIND(MsiSetExternalUIA)
    TARN_BIND(MsiInstallProductA)
    TARN_BIND(MsiApplyPatchA)
    TARN_BIND(MsiSourceListAddSourceA)
    TARN_BIND(MsiOpenPackageA)
    TARN_BIND(MsiSetPropertyA)
    TARN_BIND(MsiDoActionA)
    TARN_BIND(MsiGetMode)
    TARN_BIND(MsiCloseHandle)
    TARN_BIND(MsiOpenDatabaseA)
    TARN_BIND(MsiDatabaseOpenViewA)
    TARN_BIND(MsiViewExecute)
    TARN_BIND(MsiViewFetch)
    TARN_BIND(MsiViewModify)
    TARN_BIND(MsiViewClose)
    TARN_BIND(MsiCreateRecord)
    TARN_BIND(MsiRecordGetInteger)
    TARN_BIND(MsiRecordSetInteger)
    TARN_BIND(MsiRecordGetStringA)
    TARN_BIND(MsiRecordSetStringA)
    TARN_BIND(MsiGetSummaryInformationA)
    TARN_BIND(MsiSummaryInfoGetPropertyA)
    TARN_BIND(MsiSummaryInfoSetPropertyA)
    TARN_BIND(MsiSummaryInfoPersist)
    TARN_BIND(MsiDatabaseCommit)
#undef TARN_BIND
  });
  return f;
}

std::optional<int> MsiProductState(const std::string& productCode) {
  if (!MsiApi().MsiQueryProductStateA) return std::nullopt;
  return MsiApi().MsiQueryProductStateA(productCode.c_str());
}

std::optional<std::string> MsiProductInfo(const std::string& productCode, const std::string& property) {
  if (!MsiApi().MsiGetProductInfoA) return std::nullopt;
  std::vector<char> buf(256);
  // Starts with 256 characters. On ERROR_MORE_DATA the reported size leaves out the terminator, so
  // the buffer grows to size + 1 and the query runs once more; e.g. a 300-character value gives a
  // 301-char buffer.
  for (int attempt = 0; attempt < 2; ++attempt) {
    DWORD size = static_cast<DWORD>(buf.size());
    UINT r = MsiApi().MsiGetProductInfoA(productCode.c_str(), property.c_str(), buf.data(), &size);
    if (r == ERROR_SUCCESS) return std::string(buf.data(), size);
    if (r != ERROR_MORE_DATA) return std::nullopt;
    buf.resize(size + 1);
  }
  return std::nullopt;
}

}  // namespace tarn
