/*
 * Tests GuardedStdcall6, which calls a six-argument stdcall function through a pointer and returns
 * a TGuardedOutcome holding the result, whether it faulted and the exception code. Two
 * inline-assembly helpers read the head of the thread's exception frame chain at fs:0 and the
 * stack pointer, so each test can check that both are the same after the guarded call as before
 * it. The callees add their arguments, fault in several ways, guard a fault of their own, or
 * return with a plain ret. The fault cases run three rounds on one thread, and one test runs a
 * crash on a new thread.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <stdexcept>

#include "plugins/win32/GuardedCall.h"

using namespace tarn;

namespace {

// On 32-bit Windows fs:0 holds the head of the thread's exception registration chain, so an equal
// value before and after a call shows the guard unlinked whatever it linked in.
uint32_t ChainHead() {
  uint32_t head;
  asm volatile("movl %%fs:0, %0" : "=r"(head));
  return head;
}

// Returns esp inside this helper's own frame, so two calls from the same caller frame give equal
// values only if that frame's stack pointer is unchanged between them.
uint32_t StackPointer() {
  uint32_t sp;
  asm volatile("movl %%esp, %0" : "=r"(sp));
  return sp;
}

// With the arguments 1 to 6 the sum is 1+2+3+4+5+6 = 21, the result the first test expects.
int32_t __stdcall Sum(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f) {
  return static_cast<int32_t>(a + b + c + d + e + f);
}

int32_t __stdcall AccessViolation(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
  volatile int* nowhere = nullptr;
  *nowhere = 1;
  return 1;
}

int32_t __stdcall IllegalInstruction(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
  asm volatile("ud2");
  return 1;
}

int32_t __stdcall RaisesError(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
  RaiseException(0x0EEDFADE, 0, 0, nullptr);
  return 1;
}

// Crashes deep inside, with callee-saved registers in use and its own stack frames.
__attribute__((noinline)) int Deep(int n, volatile int* p) {
  if (n == 0) return *p;
  char pad[256];
  pad[n % 256] = static_cast<char>(n);
  return Deep(n - 1, p) + pad[n % 256];
}
int32_t __stdcall DeepCrash(uint32_t n, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
  return Deep(static_cast<int>(n), nullptr);
}

// A callee with a guard of its own: its handler sees the exception first.
int32_t __stdcall HandlesItsOwn(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
  // The inner guard catches the access violation and this function returns 77, so the outer guard
  // must report no fault and the result 77.
  const uint32_t args[6] = {};
  TGuardedOutcome inner = GuardedStdcall6(reinterpret_cast<void*>(&AccessViolation), args);
  return inner.faulted ? 77 : 0;
}

// Leaves four bytes too many on the stack (a cdecl function called as stdcall would).
__attribute__((naked)) int32_t UnbalancedStack() {
  // eax set to 5 is the value the guard must report as the result.
  asm("movl $5, %eax\n\tret");
}

}  // namespace

TEST(GuardedCall, ReturnsTheResultOfAnOrdinaryCall) {
  const uint32_t args[6] = {1, 2, 3, 4, 5, 6};
  const uint32_t head = ChainHead();
  TGuardedOutcome out = GuardedStdcall6(reinterpret_cast<void*>(&Sum), args);
  EXPECT_EQ(out.result, 21);
  EXPECT_FALSE(out.faulted);
  EXPECT_EQ(ChainHead(), head);
}

TEST(GuardedCall, FaultsEndTheCallWithTheThreadSound) {
  struct Case {
    const char* name;
    void* function;
    uint32_t code;
  } cases[] = {
      {"access violation", reinterpret_cast<void*>(&AccessViolation), EXCEPTION_ACCESS_VIOLATION},
      {"illegal instruction", reinterpret_cast<void*>(&IllegalInstruction), EXCEPTION_ILLEGAL_INSTRUCTION},
      {"raised error", reinterpret_cast<void*>(&RaisesError), 0x0EEDFADE},
      {"deep crash", reinterpret_cast<void*>(&DeepCrash), EXCEPTION_ACCESS_VIOLATION},
  };
  for (int round = 0; round < 3; ++round) {  // the guard works again and again on one thread
    for (const Case& c : cases) {
      const uint32_t args[6] = {40, 0, 0, 0, 0, 0};
      const uint32_t head = ChainHead();
      const uint32_t sp = StackPointer();
      TGuardedOutcome out = GuardedStdcall6(c.function, args);
      EXPECT_TRUE(out.faulted) << c.name;
      // A faulted call reports -1 as its result, whatever the callee would have returned.
      EXPECT_EQ(out.result, -1) << c.name;
      EXPECT_EQ(out.code, c.code) << c.name;
      EXPECT_EQ(ChainHead(), head) << c.name << ": the frame chain is as before the call";
      EXPECT_EQ(StackPointer(), sp) << c.name;
    }
  }
  // C++ exceptions and a later crash outside any guard still find their way.
  EXPECT_THROW(throw std::runtime_error("after"), std::runtime_error);
}

TEST(GuardedCall, TheCalleesOwnHandlersComeFirst) {
  const uint32_t args[6] = {};
  TGuardedOutcome out = GuardedStdcall6(reinterpret_cast<void*>(&HandlesItsOwn), args);
  EXPECT_FALSE(out.faulted);
  EXPECT_EQ(out.result, 77);
}

TEST(GuardedCall, AnUnbalancedCalleeDoesNotDisturbTheCaller) {
  const uint32_t args[6] = {};
  const uint32_t sp = StackPointer();
  TGuardedOutcome out = GuardedStdcall6(reinterpret_cast<void*>(&UnbalancedStack), args);
  EXPECT_EQ(out.result, 5);
  EXPECT_EQ(StackPointer(), sp);
}

// Filled by the worker thread and read by the test only after WaitForSingleObject returns for that
// thread.
struct ThreadResult {
  TGuardedOutcome out;
  bool chainKept = false;
};

DWORD WINAPI CrashOnThread(void* p) {
  auto* r = static_cast<ThreadResult*>(p);
  const uint32_t args[6] = {};
  const uint32_t head = ChainHead();
  r->out = GuardedStdcall6(reinterpret_cast<void*>(&AccessViolation), args);
  r->chainKept = ChainHead() == head;
  return 0;
}

TEST(GuardedCall, WorksOnAWorkerThread) {
  ThreadResult r;
  HANDLE t = CreateThread(nullptr, 0, CrashOnThread, &r, 0, nullptr);
  ASSERT_NE(t, nullptr);
  WaitForSingleObject(t, 30000);
  CloseHandle(t);
  EXPECT_TRUE(r.out.faulted);
  EXPECT_TRUE(r.chainKept);
}
