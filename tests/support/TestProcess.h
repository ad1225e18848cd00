// The test process object: installs a platform record (fakes natively, the Windows
// one under Wine) and resets the state the engine keeps for the whole process (run
// state, component table, variables, persisted names, 64-bit mode, the open text
// file, languages and the localizer, and under Windows the engine cache) when a test starts and when
// it ends; the platform record before it comes back at the end.
#pragma once
#include <utility>

#include "commands/DataCommands.h"
#include "installer/ComponentTable.h"
#include "platform/Platform.h"
#include "script/CommandTable.h"
#include "script/ScriptState.h"
#include "script/Translations.h"
#include "variables/PersistedVariables.h"
#include "variables/VariableManager.h"
#ifdef _WIN32
#include "installer/win32/EngineCache.h"
#endif

namespace tarn::test {

inline void ResetProcessState() {
  ScriptState().Reset();
  ComponentTable().Reset();
  ComponentTable().SetSizeList({});
  Variables().Clear();
  Variables().SetCommandLineVariables({});
  Variables().SetSilent(false);
  PersistedVariables().Clear();
  ResetPlatform();
  ResetDataCommandState();
  Translations().Reset();
  SetLocalizer(nullptr);
#ifdef _WIN32
  EngineCache() = TEngineCacheState();
#endif
}

// A platform record for the scope, without touching any other state.
class TPlatformScope {
 public:
  explicit TPlatformScope(TPlatform platform) : previous_(InstallPlatform(std::move(platform))) {}
  ~TPlatformScope() { InstallPlatform(std::move(previous_)); }
  TPlatformScope(const TPlatformScope&) = delete;
  TPlatformScope& operator=(const TPlatformScope&) = delete;

 private:
  TPlatform previous_;
};

// The platform tests run on: the Windows record under Wine, the portable defaults natively.
inline TPlatform TestPlatform() {
#ifdef _WIN32
  return Win32Platform();
#else
  return TPlatform();
#endif
}

class TTestProcess : public TPlatformScope {
 public:
  explicit TTestProcess(TPlatform platform = TestPlatform()) : TPlatformScope(std::move(platform)) {
    ResetProcessState();
  }
  ~TTestProcess() { ResetProcessState(); }
};

}  // namespace tarn::test
