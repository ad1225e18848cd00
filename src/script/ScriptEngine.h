// Entry of the script engine: runs the setup script once (start-up, check,
// bootstrap, loop) over the launcher's stub data. The exit code is left in the
// launcher state.
#pragma once

namespace tarn {
struct TLauncherState;
void RunScriptEngine(TLauncherState& state);
}  // namespace tarn
