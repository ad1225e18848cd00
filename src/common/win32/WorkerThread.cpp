/*
 * Runs one body on a Win32 thread started by the constructor; Entry runs it and stores any
 * exception in failure_. Wait and WaitPumping block on the thread handle and then call
 * RaiseFailure to rethrow on the waiting thread; the destructor blocks until the body returns.
 */
#include "common/win32/WorkerThread.h"
#include "common/win32/MessagePump.h"

#include <windows.h>

#include <stdexcept>

#include "common/win32/WinError.h"

namespace tarn {

TWorkerThread::TWorkerThread(std::function<void()> body) : body_(std::move(body)) {
  DWORD id = 0;
  // The thread may run before the constructor returns, so body_ must already be set by the
  // initialiser list.
  handle_ = CreateThread(nullptr, 0, &TWorkerThread::Entry, this, 0, &id);
  if (!handle_) throw std::runtime_error("A worker thread could not be started: " + SystemErrorText(GetLastError(), ""));
}

TWorkerThread::~TWorkerThread() {
  if (!handle_) return;
  WaitForSingleObject(handle_, INFINITE);
  CloseHandle(handle_);
}

unsigned long __attribute__((stdcall)) TWorkerThread::Entry(void* self) {
  auto* t = static_cast<TWorkerThread*>(self);
  try {
    t->body_();
  } catch (...) {
    t->failure_ = std::current_exception();
  }
  return 0;
}

bool TWorkerThread::Finished() const { return WaitForSingleObject(handle_, 0) == WAIT_OBJECT_0; }

void TWorkerThread::RaiseFailure() {
  if (failure_) {
    std::exception_ptr f = failure_;
    // Clearing failure_ first means each exception is raised once.
    failure_ = nullptr;
    std::rethrow_exception(f);
  }
}

void TWorkerThread::Wait() {
  WaitForSingleObject(handle_, INFINITE);
  RaiseFailure();
}

bool TWorkerThread::WaitPumping(const std::function<bool()>& cancel, unsigned pollMs) {
  HANDLE h = handle_;
  for (;;) {
    // Returns when the thread ends, input arrives or pollMs elapses; the thread's end is checked
    // before any message is pumped.
    DWORD r = MsgWaitForMultipleObjects(1, &h, FALSE, pollMs, QS_ALLINPUT);
    if (r == WAIT_OBJECT_0) break;
    if (r == WAIT_FAILED) throw std::runtime_error("Waiting for a worker thread failed: " + SystemErrorText(GetLastError(), ""));
    if (!PumpPendingMessages()) return false;  // WM_QUIT, posted again for the loop above
    if (cancel && cancel()) return false;
  }
  RaiseFailure();
  return true;
}

}  // namespace tarn
