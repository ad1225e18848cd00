// Windows side of Wow64.h: the WOW64 functions of kernel32, looked up at run time.
#include <windows.h>

#include "platform/Wow64.h"

namespace tarn {

namespace {

// Each kernel32 WOW64 function is looked up once; a function that is not exported leaves its
// pointer null, and its method then reports false.
class TWin32Wow64 : public IWow64Platform {
 public:
  TWin32Wow64() {
    HMODULE k = GetModuleHandleA("kernel32.dll");
    if (!k) return;
    isWow64_ = reinterpret_cast<IsWow64Fn>(reinterpret_cast<void*>(GetProcAddress(k, "IsWow64Process")));
    disable_ = reinterpret_cast<DisableFn>(
        reinterpret_cast<void*>(GetProcAddress(k, "Wow64DisableWow64FsRedirection")));
    revert_ = reinterpret_cast<RevertFn>(reinterpret_cast<void*>(GetProcAddress(k, "Wow64RevertWow64FsRedirection")));
    BOOL wow = FALSE;
    // The answer is fixed at construction: it is false when IsWow64Process is absent, fails, or
    // reports a native process.
    wow64_ = isWow64_ && isWow64_(GetCurrentProcess(), &wow) && wow;
  }

  bool IsWow64Process() override { return wow64_; }

  // oldValue is written only on success, and that value must be handed back unchanged to
  // RevertRedirection.
  bool DisableRedirection(void** oldValue) override {
    if (!disable_) return false;
    PVOID old = nullptr;
    if (!disable_(&old)) return false;
    *oldValue = old;
    return true;
  }

  bool RevertRedirection(void* oldValue) override { return revert_ && revert_(oldValue); }

 private:
  typedef BOOL(WINAPI* IsWow64Fn)(HANDLE, PBOOL);
  typedef BOOL(WINAPI* DisableFn)(PVOID*);
  typedef BOOL(WINAPI* RevertFn)(PVOID);
  IsWow64Fn isWow64_ = nullptr;
  DisableFn disable_ = nullptr;
  RevertFn revert_ = nullptr;
  bool wow64_ = false;
};

}  // namespace

IWow64Platform& Win32Wow64Platform() {
  // The function-local static runs the lookups once, on first use, and every caller shares the
  // result.
  static TWin32Wow64 platform;
  return platform;
}

}  // namespace tarn
