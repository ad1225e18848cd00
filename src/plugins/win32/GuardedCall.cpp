#include "plugins/win32/GuardedCall.h"

#include <windows.h>

namespace {

// The exception code that the guard's handler saw last on this thread.
thread_local uint32_t t_faultCode = 0;

}  // namespace

extern "C" {

// The guarded call: builds the registration record [previous, handler, frame
// pointer] on the stack, links it into fs:[0], pushes the six arguments and calls.
// Both ways out (return, or resumption after a fault) unlink the record and pop
// the frame from the frame pointer, so a callee that left the stack unbalanced
// cannot disturb the caller.
int32_t tarn_guarded_stdcall6(void* function, const uint32_t* args, int32_t* faulted);
void tarn_guard_resume();
int tarn_guard_handler(EXCEPTION_RECORD* record, void* frame, CONTEXT* context, void* dispatcher);

asm(R"(
  .text
  .globl _tarn_guarded_stdcall6
  .def _tarn_guarded_stdcall6; .scl 2; .type 32; .endef
_tarn_guarded_stdcall6:
  pushl %ebp
  movl %esp, %ebp
  pushl %ebx
  pushl %esi
  pushl %edi
  pushl %ebp
  pushl $_tarn_guard_handler
  pushl %fs:0
  movl %esp, %fs:0
  movl 12(%ebp), %eax
  pushl 20(%eax)
  pushl 16(%eax)
  pushl 12(%eax)
  pushl 8(%eax)
  pushl 4(%eax)
  pushl (%eax)
  call *8(%ebp)
  movl 16(%ebp), %ecx
  movl $0, (%ecx)
  jmp 1f
  .globl _tarn_guard_resume
  .def _tarn_guard_resume; .scl 2; .type 32; .endef
_tarn_guard_resume:
  cld
  fninit
  movl 16(%ebp), %ecx
  movl $1, (%ecx)
  movl $-1, %eax
1:
  leal -24(%ebp), %esp
  popl %ecx
  movl %ecx, %fs:0
  addl $8, %esp
  popl %edi
  popl %esi
  popl %ebx
  popl %ebp
  ret
)");

// Called by the system's exception dispatch (cdecl) for an exception that every
// handler inside the call declined. Resumes at the guard's exit with the frame
// pointer the record keeps; unwinding passes are declined.
int tarn_guard_handler(EXCEPTION_RECORD* record, void* frame, CONTEXT* context, void*) {
  if (record->ExceptionFlags & 0x6) return ExceptionContinueSearch;  // unwinding or exit unwind
  const uint32_t* registration = static_cast<const uint32_t*>(frame);
  t_faultCode = record->ExceptionCode;
  context->Ebp = registration[2];
  context->Esp = reinterpret_cast<uintptr_t>(frame);
  context->Eip = reinterpret_cast<uintptr_t>(&tarn_guard_resume);
  return ExceptionContinueExecution;
}

}  // extern "C"

namespace tarn {

TGuardedOutcome GuardedStdcall6(void* function, const uint32_t (&args)[6]) {
  TGuardedOutcome out;
  int32_t faulted = 0;
  t_faultCode = 0;
  out.result = tarn_guarded_stdcall6(function, args, &faulted);
  out.faulted = faulted != 0;
  out.code = out.faulted ? t_faultCode : 0;
  return out;
}

}  // namespace tarn
