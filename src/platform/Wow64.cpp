/*
 * Holds the process-wide platform as an index into the name table, plus each thread's registry
 * view, and wraps the record's WOW64 calls. TRegistryViewOn saves the thread's view and sets the
 * command view until it ends, and RegistryViewAccess reads that view. TRedirectionOff acts only
 * when a WOW64 platform is installed and 64-bit mode is on. It remembers the platform it used, so
 * its destructor reverts exactly that change.
 */
#include "platform/Wow64.h"

#include "platform/Platform.h"

#include <atomic>

namespace tarn {

namespace {

enum PlatformId : int { kWin32 = 0, kIa64 = 1, kX64 = 2 };
const char* const kPlatformNames[] = {"Win32", "ia64", "x64"};

std::atomic<int> g_platform{kWin32};

// This thread's registry-view flag; -1 means "the default view".
thread_local int64_t t_registryView = -1;

}  // namespace

std::string PlatformString() { return kPlatformNames[g_platform.load()]; }

bool SetPlatformString(std::string_view platform) {
  for (int i = 0; i < 3; ++i)
    if (platform == kPlatformNames[i]) {
      g_platform.store(i);
      return true;
    }
  return false;
}

void ResetPlatform() { g_platform.store(kWin32); }
bool Is64BitMode() { return g_platform.load() != kWin32; }

void Set64BitModeCommand(const std::vector<std::string>& rawParams) {
  static const int order[] = {kWin32, kIa64, kX64};
  // Example: parameters "TRUE", "", "TRUE" store Win32 and then x64, so x64 wins; indexes past the
  // vector's end are skipped.
  for (size_t i = 0; i < 3; ++i)
    if (i < rawParams.size() && rawParams[i] == "TRUE") g_platform.store(order[i]);
}

IWow64Platform* Wow64Platform() { return Platform().wow64; }

bool IsWow64() {
  IWow64Platform* p = Platform().wow64;
  return p && p->IsWow64Process();
}

uint32_t CommandRegistryView(bool wow64, bool mode64) {
  if (!wow64) return 0;
  return mode64 ? kKeyWow64_64Key : kKeyWow64_32Key;
}

uint32_t DefaultRegistryView(bool wow64) { return wow64 ? kKeyWow64_32Key : 0; }

uint32_t RegistryViewAccess() {
  // -1 means no TRegistryViewOn is alive on this thread, so the default view follows from the
  // WOW64 test.
  if (t_registryView < 0) return DefaultRegistryView(IsWow64());
  return static_cast<uint32_t>(t_registryView);
}

TRegistryViewOn::TRegistryViewOn() : saved_(t_registryView) {
  t_registryView = CommandRegistryView(IsWow64(), Is64BitMode());
}

TRegistryViewOn::~TRegistryViewOn() { t_registryView = saved_; }

TRedirectionOff::TRedirectionOff() {
  IWow64Platform* p = Platform().wow64;
  if (!p || !Is64BitMode() || !p->IsWow64Process()) return;
  if (p->DisableRedirection(&old_)) {
    platform_ = p;
    active_ = true;
  }
}

TRedirectionOff::~TRedirectionOff() {
  if (active_) platform_->RevertRedirection(old_);
}

}  // namespace tarn
