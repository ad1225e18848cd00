// A stand-in ODBC driver whose setup entry (ConfigDSN) records data sources through
// the ODBC installer library, as a driver's setup does when Windows Installer adds
// or removes a data source of a package, and logs each call (request, driver,
// attributes, outcome) as one line to the file named by TARN_ODBC_LOG (ODBC tests).
#include <windows.h>
#include <odbcinst.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string Narrow(const wchar_t* w, size_t n) {
  int size = WideCharToMultiByte(CP_ACP, 0, w, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
  std::string s(size > 0 ? size : 0, '\0');
  if (size > 0) WideCharToMultiByte(CP_ACP, 0, w, static_cast<int>(n), &s[0], size, nullptr, nullptr);
  return s;
}

}  // namespace

extern "C" __declspec(dllexport) BOOL WINAPI ConfigDSN(HWND, WORD request, LPCSTR driver, LPCSTR attributes) {
  std::string dsn, attrs;
  for (const char* a = attributes; a && *a; a += std::strlen(a) + 1) {
    if (_strnicmp(a, "DSN=", 4) == 0) dsn = a + 4;
    attrs += (attrs.empty() ? "" : ";") + std::string(a);
  }
  BOOL ok = FALSE;
  if (!dsn.empty() && driver) {
    switch (request) {
      case ODBC_ADD_DSN:
      case ODBC_ADD_SYS_DSN:
      case ODBC_CONFIG_DSN:
      case ODBC_CONFIG_SYS_DSN: ok = SQLWriteDSNToIni(dsn.c_str(), driver); break;
      case ODBC_REMOVE_DSN:
      case ODBC_REMOVE_SYS_DSN: ok = SQLRemoveDSNFromIni(dsn.c_str()); break;
      default: break;
    }
  }
  if (const char* log = std::getenv("TARN_ODBC_LOG"))
    if (FILE* f = std::fopen(log, "ab")) {
      std::fprintf(f, "ConfigDSN request=%u driver=%s attributes=%s ok=%d\n", request, driver ? driver : "-",
                   attrs.c_str(), ok ? 1 : 0);
      std::fclose(f);
    }
  return ok;
}

// The wide entry, which the installer library looks for first: the same with the
// texts in the ANSI code page (the attribute list keeps its inner terminators).
extern "C" __declspec(dllexport) BOOL WINAPI ConfigDSNW(HWND window, WORD request, LPCWSTR driver, LPCWSTR attributes) {
  size_t n = 0;
  if (attributes)
    while (attributes[n]) n += wcslen(attributes + n) + 1;
  std::string a = attributes ? Narrow(attributes, n + 1) : std::string(1, '\0');
  std::string d = driver ? Narrow(driver, wcslen(driver)) : std::string();
  return ConfigDSN(window, request, driver ? d.c_str() : nullptr, a.c_str());
}
