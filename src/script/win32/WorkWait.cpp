#include "script/win32/WorkWait.h"

#include "platform/Platform.h"
#include "platform/UserInterface.h"
#include "variables/ThreadProgress.h"

namespace tarn {

void WaitForWork(TWorkerThread& worker, bool silent, const std::function<void()>& onCancel) {
  TBusyScope busy;
  if (silent) {
    worker.Wait();
    return;
  }
  bool told = false;
  bool ended = worker.WaitPumping([&] {
    if (!told && CancelRequested() == -1) {
      told = true;
      if (onCancel) onCancel();
    }
    return false;  // the worker ends by itself: the wait goes on serving the windows
  });
  if (!ended) worker.Wait();  // WM_QUIT: nothing left to serve
  if (IUserInterface* ui = Platform().ui) ui->RefreshWorkEnded();
}

}  // namespace tarn
