#include "script/ScriptEngine.h"

#include "launcher/LauncherState.h"

namespace tarn {

// The script start-up and execution loop are not built yet: a run ends here.
void RunScriptEngine(TLauncherState&) {}

}  // namespace tarn
