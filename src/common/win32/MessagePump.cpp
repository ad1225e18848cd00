/*
 * Both entry points share DispatchOne, which removes and dispatches one queued message or reposts
 * a WM_QUIT it meets.
 */
#include "common/win32/MessagePump.h"

#include <windows.h>

namespace tarn {

namespace {

enum class TPumped { Nothing, Message, Quit };

TPumped DispatchOne() {
  MSG msg;
  if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return TPumped::Nothing;
  if (msg.message == WM_QUIT) {
    // Without this repost, the outer message loop would never see the quit.
    PostQuitMessage(static_cast<int>(msg.wParam));
    return TPumped::Quit;
  }
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
  return TPumped::Message;
}

}  // namespace

bool PumpPendingMessages() {
  for (;;) {
    switch (DispatchOne()) {
      case TPumped::Nothing: return true;
      case TPumped::Quit: return false;
      case TPumped::Message: break;
    }
  }
}

void PumpOneMessage() { DispatchOne(); }

}  // namespace tarn
