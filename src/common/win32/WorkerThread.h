// A worker thread that the script (user-interface) thread starts and waits for
// while its windows stay responsive: the shape of every long-running command
// (extraction, downloads, the installer, program runs, plug-in calls, searches).
//
//   TWorkerThread worker([&] { result = Work(); });
//   if (!worker.WaitPumping([] { return CancelRequested(); })) ...   // cancelled
//
// The body runs on its own thread; an exception it throws is kept and raised
// again by Wait/WaitPumping on the waiting thread. WaitPumping dispatches the
// waiting thread's window messages while it waits; a WM_QUIT is posted again for
// the message loop above it and ends the wait as a cancel. The destructor waits
// for the body: a worker never outlives the objects it borrowed.
#pragma once
#include <exception>
#include <functional>

namespace tarn {

class TWorkerThread {
 public:
  explicit TWorkerThread(std::function<void()> body);
  ~TWorkerThread();
  TWorkerThread(const TWorkerThread&) = delete;
  TWorkerThread& operator=(const TWorkerThread&) = delete;

  // Waits without dispatching messages; raises the body's exception.
  void Wait();
  // Waits while dispatching window messages. `cancel`, when given, is asked after
  // each batch of messages and at least every `pollMs` milliseconds; when it answers
  // true (or WM_QUIT arrives) the wait returns false at once and the body keeps
  // running until it sees the cancel itself (the destructor still waits for it).
  // True when the body ended; then its exception, if any, is raised.
  bool WaitPumping(const std::function<bool()>& cancel = {}, unsigned pollMs = 50);
  bool Finished() const;

 private:
  static unsigned long __attribute__((stdcall)) Entry(void* self);
  void RaiseFailure();
  std::function<void()> body_;
  std::exception_ptr failure_;
  void* handle_ = nullptr;
};

}  // namespace tarn
