// Dispatching the window messages that are waiting, outside a message loop: a
// WM_QUIT met on the way is posted again for the loop above and ends the pass.
#pragma once

namespace tarn {

// Every message waiting now; false when a WM_QUIT ended the pass.
bool PumpPendingMessages();
// At most one message (the execution loop's per-line share).
void PumpOneMessage();

}  // namespace tarn
