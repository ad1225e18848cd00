// The engine's main program: start-up, one run of the script, shutdown.
#pragma once

namespace tarn {
// Runs the whole start-up / script / shutdown sequence and returns the exit code.
int RunLauncher();
}  // namespace tarn
