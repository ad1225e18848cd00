// Wow64: 64-bit mode, file-system redirection and the registry view.
//
// The engine is a 32-bit program. On 64-bit Windows (WOW64) the system
// redirects its file accesses to the 32-bit system folders and its registry
// accesses to the 32-bit view. The script selects with "Set 64 Bit Mode"
// whether the engine sees the machine as 32-bit or 64-bit; while 64-bit mode is
// on, commands take TRedirectionOff and TRegistryViewOn for their duration.
//
// Redirection is a property of the calling thread: each thread (the script
// thread and every worker) takes its own TRedirectionOff for its own work. A
// guard restores exactly what it changed when it ends, so guards nest and a
// change of 64-bit mode while a guard is alive cannot leave redirection off.
//
// The Windows calls go through IWow64Platform, a member of the platform record
// (platform/Platform.h) that the launcher fills at start-up. Without one (native
// builds) the machine behaves as a 32-bit Windows: every switch does nothing.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

// ---- platform string -------------------------------------------------------------

// "Win32", "ia64" or "x64". Process-wide; "Win32" until changed.
std::string PlatformString();
// Accepts exactly "Win32", "ia64" or "x64" (as read back from a component state
// file); anything else leaves the platform unchanged and returns false.
bool SetPlatformString(std::string_view platform);
// Back to "Win32" (script start).
void ResetPlatform();
// 64-bit mode is on when the platform string is not "Win32".
bool Is64BitMode();

// The command "Set 64 Bit Mode". rawParams are its parameters as stored in the
// script, unexpanded, parameter 1 first; each is compared exactly and
// case-sensitively with "TRUE":
//   [0] "TRUE" selects "Win32", [1] "TRUE" selects "ia64", [2] "TRUE" selects "x64".
// Applied in that order, so the last "TRUE" decides; with none the platform is
// unchanged. Missing parameters count as empty. Sets no variable.
inline constexpr const char* kSet64BitModeCommand = "Set 64 Bit Mode";
void Set64BitModeCommand(const std::vector<std::string>& rawParams);

// ---- platform seam -----------------------------------------------------------------

class IWow64Platform {
 public:
  virtual ~IWow64Platform() = default;
  // True when this is a 32-bit process on 64-bit Windows.
  virtual bool IsWow64Process() = 0;
  // Switches redirection off for the calling thread; `oldValue` receives the
  // state to hand back. False when unavailable or failed (nothing changed).
  virtual bool DisableRedirection(void** oldValue) = 0;
  virtual bool RevertRedirection(void* oldValue) = 0;
};

// The platform record's WOW64 access (Platform().wow64), or nullptr.
IWow64Platform* Wow64Platform();

#ifdef _WIN32
// IsWow64Process, Wow64DisableWow64FsRedirection and Wow64RevertWow64FsRedirection
// looked up at run time in kernel32 (absent on older Windows: no WOW64).
IWow64Platform& Win32Wow64Platform();
#endif

// WOW64 test: a platform is installed and reports a 32-bit process on 64-bit Windows.
bool IsWow64();

// ---- registry view ---------------------------------------------------------------------

inline constexpr uint32_t kKeyWow64_64Key = 0x0100;  // KEY_WOW64_64KEY
inline constexpr uint32_t kKeyWow64_32Key = 0x0200;  // KEY_WOW64_32KEY

// The view flag a registry command uses: 64-bit view under WOW64 in 64-bit
// mode, 32-bit view under WOW64 otherwise, none without WOW64.
uint32_t CommandRegistryView(bool wow64, bool mode64);
// The flag outside such commands: 32-bit view under WOW64, none otherwise.
uint32_t DefaultRegistryView(bool wow64);

// The access flag to add to the rights of every registry key the engine opens
// on this thread (the default view unless a TRegistryViewOn is alive).
uint32_t RegistryViewAccess();

// Sets this thread's registry view to the command value; restores the previous
// value when it ends.
class TRegistryViewOn {
 public:
  TRegistryViewOn();
  ~TRegistryViewOn();
  TRegistryViewOn(const TRegistryViewOn&) = delete;
  TRegistryViewOn& operator=(const TRegistryViewOn&) = delete;

 private:
  int64_t saved_;
};

// ---- file-system redirection --------------------------------------------------------------

// Switches file-system redirection off for the calling thread when the WOW64
// test is true and 64-bit mode is on; when it ends, reverts exactly that change
// (nothing if it changed nothing). Must end on the thread that created it.
class TRedirectionOff {
 public:
  TRedirectionOff();
  ~TRedirectionOff();
  TRedirectionOff(const TRedirectionOff&) = delete;
  TRedirectionOff& operator=(const TRedirectionOff&) = delete;
  bool Active() const { return active_; }  // redirection was switched off by this guard

 private:
  IWow64Platform* platform_ = nullptr;
  void* old_ = nullptr;
  bool active_ = false;
};

}  // namespace tarn
