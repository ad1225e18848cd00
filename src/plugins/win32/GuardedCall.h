// A call into a plug-in library that a crash inside the library cannot take the
// engine down with: an access violation, an illegal instruction or any Windows
// exception the library does not handle itself ends the call as a failed one.
//
// The guard is an exception registration of its own on the calling thread's
// frame chain (fs:[0]), outermost for the call: the library's own handlers see
// every exception first. When an exception reaches the guard, execution resumes
// in the guard's frame with the stack, the callee-saved registers and the frame
// chain as they were before the call. The library's own clean-up handlers do not
// run: the engine unloads it right after the call anyway.
#pragma once
#include <cstdint>

namespace tarn {

struct TGuardedOutcome {
  int32_t result = -1;     // the function's result; -1 after a fault
  bool faulted = false;    // an exception ended the call
  uint32_t code = 0;       // its exception code (EXCEPTION_ACCESS_VIOLATION, ...)
};

// Calls `function`, a stdcall function of six 32-bit arguments, with `args`.
TGuardedOutcome GuardedStdcall6(void* function, const uint32_t (&args)[6]);

}  // namespace tarn
