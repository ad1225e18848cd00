// The engine's assembly-cache removal tool (written out as mgac.exe before
// "Remove Assemblies"): mgac /u "Name,Version=..." removes that assembly from the
// global assembly cache through the platform's IAssemblyCache (fusion.dll of the
// 2.0 framework, else the one on the search path). Exit code 0 on success, 1 when
// the cache does not report the assembly removed, 2 for a bad command line.
#include <windows.h>
#include <unknwn.h>

#include <string>
#include <vector>

#include "commands/DotNetRules.h"

namespace {

// The assembly cache interface as fusion.dll exports it (documented COM layout;
// only UninstallAssembly is called, the other slots keep the table's order).
struct IAssemblyCacheApi : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE UninstallAssembly(DWORD flags, LPCWSTR assemblyName, const void* reference,
                                                      ULONG* disposition) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryAssemblyInfo(DWORD flags, LPCWSTR assemblyName, void* info) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateAssemblyCacheItem(DWORD flags, void* reserved, void** item,
                                                            LPCWSTR assemblyName) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateAssemblyScavenger(IUnknown** reserved) = 0;
  virtual HRESULT STDMETHODCALLTYPE InstallAssembly(DWORD flags, LPCWSTR manifestPath, const void* reference) = 0;
};
using TCreateAssemblyCache = HRESULT(WINAPI*)(IAssemblyCacheApi** cache, DWORD reserved);

HMODULE LoadFusion() {
  char buf[MAX_PATH + 1] = {0};
  UINT n = GetWindowsDirectoryA(buf, sizeof buf);
  if (n > 0 && n < sizeof buf) {
    std::string path = tarn::WithBackslash(std::string(buf, n)) + tarn::kFramework20Folder + "fusion.dll";
    if (HMODULE m = LoadLibraryA(path.c_str())) return m;
  }
  return LoadLibraryA("fusion.dll");
}

std::wstring Wide(const std::string& text) {
  int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  std::wstring w(n > 0 ? n : 1, L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, w.data(), n);
  w.resize(n > 0 ? n - 1 : 0);
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  auto name = tarn::ParseCacheToolCommandLine(arguments);
  if (!name) return tarn::kCacheToolUsage;
  HMODULE fusion = LoadFusion();
  auto create = fusion ? reinterpret_cast<TCreateAssemblyCache>(reinterpret_cast<void*>(GetProcAddress(fusion, "CreateAssemblyCache"))) : nullptr;
  IAssemblyCacheApi* cache = nullptr;
  if (!create || FAILED(create(&cache, 0)) || !cache) return 1;
  ULONG disposition = 0;
  HRESULT hr = cache->UninstallAssembly(0, Wide(*name).c_str(), nullptr, &disposition);
  cache->Release();
  return tarn::CacheToolExitCode(hr, disposition);
}
