// 64-bit mode: the platform string, "Set 64 Bit Mode", the registry-view rule
// and the redirection guard's bookkeeping (through a recording platform; the
// real Windows behaviour is tested under Wine in tests/win/variables).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/Wow64.h"
#include "TestProcess.h"

using namespace tarn;

namespace {
// Models per-thread redirection state the way Windows keeps it: disabling
// returns the previous state, reverting restores the given state.
class TRecordingPlatform : public IWow64Platform {
 public:
  bool IsWow64Process() override { return wow64; }
  bool DisableRedirection(void** oldValue) override {
    *oldValue = reinterpret_cast<void*>(static_cast<intptr_t>(t_disabled ? 1 : 0));
    t_disabled = true;
    ++disables;
    return true;
  }
  bool RevertRedirection(void* oldValue) override {
    t_disabled = reinterpret_cast<intptr_t>(oldValue) != 0;
    ++reverts;
    return true;
  }
  bool wow64 = true;
  std::atomic<int> disables{0}, reverts{0};
  static thread_local bool t_disabled;
};
thread_local bool TRecordingPlatform::t_disabled = false;

struct PlatformScope {
  explicit PlatformScope(IWow64Platform* p) : scope(TPlatform{.wow64 = p}) {}
  ~PlatformScope() { ResetPlatform(); }
  tarn::test::TPlatformScope scope;
};
}  // namespace

TEST(Wow64, Set64BitModeTable) {
  struct Case {
    std::vector<std::string> params;
    const char* before;
    const char* after;
  };
  const Case cases[] = {
      {{"TRUE", "TRUE", "TRUE"}, "Win32", "x64"},
      {{"true", "true", "true"}, "x64", "x64"},
      {{"TRUE", "", ""}, "x64", "Win32"},
      {{"", "TRUE", ""}, "Win32", "ia64"},
      {{"TRUE", "TRUE", "FALSE"}, "Win32", "ia64"},
      {{"", "", ""}, "ia64", "ia64"},
      {{"$X$", "", " TRUE"}, "Win32", "Win32"},
      {{}, "x64", "x64"},
      {{"", "", "TRUE"}, "Win32", "x64"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(SetPlatformString(c.before));
    Set64BitModeCommand(c.params);
    EXPECT_EQ(PlatformString(), c.after);
    EXPECT_EQ(Is64BitMode(), std::string(c.after) != "Win32");
  }
  EXPECT_FALSE(SetPlatformString("X64"));
  EXPECT_EQ(PlatformString(), "x64");
  ResetPlatform();
  EXPECT_EQ(PlatformString(), "Win32");
}

TEST(Wow64, RegistryViewRule) {
  EXPECT_EQ(CommandRegistryView(true, true), kKeyWow64_64Key);
  EXPECT_EQ(CommandRegistryView(true, false), kKeyWow64_32Key);
  EXPECT_EQ(CommandRegistryView(false, true), 0u);
  EXPECT_EQ(DefaultRegistryView(true), kKeyWow64_32Key);
  EXPECT_EQ(DefaultRegistryView(false), 0u);

  TRecordingPlatform p;
  PlatformScope scope(&p);
  EXPECT_EQ(RegistryViewAccess(), kKeyWow64_32Key);
  Set64BitModeCommand({"", "", "TRUE"});
  {
    TRegistryViewOn on;
    EXPECT_EQ(RegistryViewAccess(), kKeyWow64_64Key);
    uint32_t other = 1;
    std::thread([&] { other = RegistryViewAccess(); }).join();
    EXPECT_EQ(other, kKeyWow64_32Key);  // another thread keeps its default
  }
  EXPECT_EQ(RegistryViewAccess(), kKeyWow64_32Key);
  p.wow64 = false;
  {
    TRegistryViewOn on;
    EXPECT_EQ(RegistryViewAccess(), 0u);  // 32-bit Windows: the flag stays empty
  }
}

TEST(Wow64, RedirectionGuardRestoresWhatItChanged) {
  TRecordingPlatform p;
  PlatformScope scope(&p);
  {
    TRedirectionOff off;  // 32-bit mode: nothing
    EXPECT_FALSE(off.Active());
  }
  EXPECT_EQ(p.disables.load(), 0);

  Set64BitModeCommand({"", "", "TRUE"});
  {
    TRedirectionOff outer;
    EXPECT_TRUE(outer.Active());
    EXPECT_TRUE(TRecordingPlatform::t_disabled);
    {
      TRedirectionOff inner;
      EXPECT_TRUE(TRecordingPlatform::t_disabled);
    }
    EXPECT_TRUE(TRecordingPlatform::t_disabled);  // the inner guard left the outer's state
    // A worker takes its own guard; this thread's state is untouched by it.
    std::thread([] {
      EXPECT_FALSE(TRecordingPlatform::t_disabled);
      { TRedirectionOff w; EXPECT_TRUE(TRecordingPlatform::t_disabled); }
      EXPECT_FALSE(TRecordingPlatform::t_disabled);
    }).join();
    // Leaving 64-bit mode while the guard lives must not leave redirection off.
    ResetPlatform();
  }
  EXPECT_FALSE(TRecordingPlatform::t_disabled);
  EXPECT_EQ(p.disables.load(), p.reverts.load());

  p.wow64 = false;
  Set64BitModeCommand({"", "", "TRUE"});
  {
    TRedirectionOff off;
    EXPECT_FALSE(off.Active());
  }
  tarn::test::TPlatformScope none{TPlatform()};
  {
    TRedirectionOff off;  // no platform (native): nothing
    EXPECT_FALSE(off.Active());
  }
}
