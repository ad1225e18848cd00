// Media workers under Wine: how a wait for one ends, and that a worker which does
// not stop after a cancel is abandoned without touching the waiter's state.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <memory>

#include "media/win32/MediaWorkers.h"
#include "variables/ThreadProgress.h"

using namespace tarn;

namespace {

struct CancelScope {
  explicit CancelScope(bool on) { SetCancelRequested(on); }
  ~CancelScope() { SetCancelRequested(false); }
};

TEST(MediaWorkers, WaitEnds) {
  int ran = 0;
  EXPECT_EQ(RunMediaWork([&](const std::function<bool()>&) { ran = 1; }), TMediaWaitEnd::Ended);
  EXPECT_EQ(ran, 1);

  // A worker that stops when asked: the wait ends as a cancel.
  CancelScope cancel(true);
  std::atomic<int> polls{0};
  EXPECT_EQ(RunMediaWork([&](const std::function<bool()>& stop) {
              while (!stop()) {
                ++polls;
                Sleep(10);
              }
            }),
            TMediaWaitEnd::Cancelled);
  EXPECT_FALSE(ProgressBusy());
}

TEST(MediaWorkers, AWorkerThatIgnoresTheCancelIsAbandonedNotKilled) {
  CancelScope cancel(true);
  auto own = std::make_shared<std::atomic<int>>(0);  // the worker's own state
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  TMediaWaitEnd end = RunMediaWork(
      [own, done](const std::function<bool()>&) {
        Sleep(1500);  // deaf to the cancel
        own->store(42);
        SetEvent(done);
      },
      200);
  EXPECT_EQ(end, TMediaWaitEnd::Abandoned);
  EXPECT_EQ(own->load(), 0);  // the wait ended before the worker did
  // The abandoned worker goes on to its end on its own state, which it keeps alive.
  ASSERT_EQ(WaitForSingleObject(done, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(own->load(), 42);
  CloseHandle(done);
}

}  // namespace
