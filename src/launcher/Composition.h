// The composition root's command half: the one place where every subsystem's
// catalog is described and its handlers attached to the process-wide command
// table. The engine composes at start-up with its Windows handlers; the
// authoring tools, benchmarks and tests compose the portable core alone.
#pragma once

namespace tarn {

class TCommandTable;

// Empties the process-wide table (Commands()) and fills it: every catalog entry,
// the portable handlers and, when given, the platform layer's handlers.
TCommandTable& ComposeCommands(void (*platformCommands)(TCommandTable&) = nullptr);

}  // namespace tarn
