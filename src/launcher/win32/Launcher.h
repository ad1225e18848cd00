// The engine's main program: start-up, one run of the script, shutdown.
#pragma once

namespace tarn {
// Runs the whole start-up / script / shutdown sequence and returns the exit code.
int RunLauncher();
// The end of a run whose setup media was removed while it ran: the launcher's
// shutdown (support folder removed) with its own trace tags, then the process
// ends at once with the exit code.
[[noreturn]] void PrematureEjectShutdown();
// Makes a restart request the script recorded (or traces it with /norestart).
void MakeRestartRequest();
}  // namespace tarn
