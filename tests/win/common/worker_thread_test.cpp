// The worker thread of long-running commands: results, exceptions carried to the
// waiting thread, window messages dispatched during the wait, cancel and WM_QUIT.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <stdexcept>

#include "common/win32/WorkerThread.h"

using namespace tarn;

namespace {

// A private message in the application range, answered by PingProc.
constexpr UINT kPing = WM_APP + 7;
// A manual-reset event that PingProc sets, so the worker can see that the waiting thread
// dispatched the ping.
HANDLE g_pinged = nullptr;

LRESULT CALLBACK PingProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == kPing) {
    SetEvent(g_pinged);
    return 0;
  }
  return DefWindowProcA(w, m, wp, lp);
}

struct TPingWindow {
  HWND hwnd = nullptr;
  TPingWindow() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = PingProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "TarnWorkerTestPing";
    RegisterClassA(&wc);
    // HWND_MESSAGE makes an invisible, message-only window that is owned by this thread.
    hwnd = CreateWindowA("TarnWorkerTestPing", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    g_pinged = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  }
  ~TPingWindow() {
    DestroyWindow(hwnd);
    CloseHandle(g_pinged);
  }
};

}  // namespace

TEST(WorkerThread, RunsTheBodyAndCarriesItsExceptionToTheWaiter) {
  int result = 0;
  {
    TWorkerThread w([&] { result = 42; });
    w.Wait();
    EXPECT_TRUE(w.Finished());
  }
  EXPECT_EQ(result, 42);
  // The exception thrown on the worker is thrown again from WaitPumping on this thread, with its
  // message intact.
  TWorkerThread failing([] { throw std::runtime_error("disk gone"); });
  try {
    failing.WaitPumping();
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "disk gone");
  }
}

// The worker needs the waiting thread's window to answer: a plain wait would hang.
TEST(WorkerThread, WindowMessagesAreDispatchedWhileWaiting) {
  TPingWindow window;
  ASSERT_NE(window.hwnd, nullptr);
  bool answered = false;
  TWorkerThread w([&] {
    PostMessageA(window.hwnd, kPing, 0, 0);
    // The 10-second timeout makes a wait that does not pump end with false instead of hanging.
    answered = WaitForSingleObject(g_pinged, 10000) == WAIT_OBJECT_0;
  });
  EXPECT_TRUE(w.WaitPumping());
  EXPECT_TRUE(answered);
}

TEST(WorkerThread, CancelAndQuitEndTheWaitButNotTheBody) {
  std::atomic<bool> stop{false};
  std::atomic<int> polls{0};
  {
    TWorkerThread w([&] {
      while (!stop) Sleep(5);
    });
    // The callback reports a cancel on its third poll. WaitPumping then returns false while the
    // body still loops.
    EXPECT_FALSE(w.WaitPumping([&] { return ++polls >= 3; }, 10));
    EXPECT_FALSE(w.Finished());
    stop = true;  // the destructor waits for the body
  }
  EXPECT_GE(polls.load(), 3);

  stop = false;
  TWorkerThread w([&] {
    while (!stop) Sleep(5);
  });
  PostQuitMessage(3);
  EXPECT_FALSE(w.WaitPumping());
  stop = true;
  w.Wait();
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "WM_QUIT is posted again";
  EXPECT_EQ(msg.wParam, 3u);
}
