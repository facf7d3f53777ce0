// The guard is a vectored handler that is registered only around the call
// and acts only for the thread whose call is running. On a fault it rewrites
// the faulting context so that the thread resumes in the assembly stub below,
// on the stack and with the registers the stub saved before the call; the
// system then continues the thread there. Nothing jumps out of the
// dispatcher, so the system's exception machinery is left as it expects.
#include "DDrawGuard.h"

#include <windows.h>

#include <cstddef>

#include "TlsSlot.h"

namespace {

// The first four fields are the stub's, at the offsets it uses; the stub
// arms the frame only between saving the resume point and the call's return.
struct GuardFrame {
    void* resumeEsp;        // 0: the stub's stack below its saved registers
    void* resumeEbp;        // 4: the stub's frame
    void* resumeEip;        // 8: where the stub picks up after a fault
    volatile LONG armed;    // 12
    volatile DWORD code;    // set by the handler
};
static_assert(offsetof(GuardFrame, armed) == 12, "the stub writes armed at offset 12");

// The guard frame of the call running on each thread (null: none).
// TlsGetValue never allocates, so the handler can read it whatever state the
// faulting thread is in.
Marlox::Kernix::CTlsSlot s_guardSlot;

} // namespace

// int framix_guard_call(GuardedFunc func, void* context, GuardFrame* frame)
// 0 when func returned, 1 when the handler sent the thread back here.
extern "C" int framix_guard_call(GuardedFunc func, void* context, GuardFrame* frame);

asm(R"(
    .text
    .p2align 4
    .globl _framix_guard_call
    .def _framix_guard_call; .scl 2; .type 32; .endef
_framix_guard_call:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 16(%ebp), %eax
    movl %esp, 0(%eax)
    movl %ebp, 4(%eax)
    movl $Lframix_guard_resume, 8(%eax)
    movl $1, 12(%eax)
    andl $-16, %esp
    subl $12, %esp
    pushl 12(%ebp)
    call *8(%ebp)
    movl 16(%ebp), %eax
    movl $0, 12(%eax)
    xorl %eax, %eax
    jmp Lframix_guard_done
Lframix_guard_resume:
    # A fault in the middle of MMX code leaves the x87 registers tagged in
    # use: hand the caller a usable floating-point state and the usual
    # direction flag.
    emms
    cld
    movl $1, %eax
Lframix_guard_done:
    leal -12(%ebp), %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");

namespace {

// Informational codes (severity 01: debugger output, thread names, ...) are
// notices that their raiser expects to be continued, not faults.
bool IsNotice(DWORD code) {
    return (code >> 30) == 1;
}

LONG CALLBACK GuardHandler(EXCEPTION_POINTERS* info) {
    // Keep the faulting thread's last-error value whatever happens here.
    DWORD lastError = GetLastError();
    void* value = nullptr;
    s_guardSlot.getValue(&value);
    SetLastError(lastError);

    GuardFrame* frame = static_cast<GuardFrame*>(value);
    if (!frame || !frame->armed || !info || !info->ExceptionRecord || !info->ContextRecord)
        return EXCEPTION_CONTINUE_SEARCH;
    DWORD code = info->ExceptionRecord->ExceptionCode;
    if (IsNotice(code))
        return EXCEPTION_CONTINUE_SEARCH;

    frame->armed = 0;
    frame->code = code;
    CONTEXT* context = info->ContextRecord;
    context->Esp = reinterpret_cast<DWORD>(frame->resumeEsp);
    context->Ebp = reinterpret_cast<DWORD>(frame->resumeEbp);
    context->Eip = reinterpret_cast<DWORD>(frame->resumeEip);
    return EXCEPTION_CONTINUE_EXECUTION;
}

} // namespace

GuardResult CallGuarded(GuardedFunc func, void* context, unsigned long* faultCode) {
    if (!func)
        return kGuardUnavailable;
    void* previous = nullptr;
    if (!s_guardSlot.getValue(&previous))
        return kGuardUnavailable;

    GuardFrame frame = {};
    if (!s_guardSlot.setValue(&frame))
        return kGuardUnavailable;
    // Last in line, where a structured exception block would stand: the
    // host's own vectored handlers see the fault first and may mend it.
    PVOID handler = AddVectoredExceptionHandler(0, &GuardHandler);
    if (!handler) {
        s_guardSlot.setValue(previous);
        return kGuardUnavailable;
    }

    int faulted = framix_guard_call(func, context, &frame);

    RemoveVectoredExceptionHandler(handler);
    s_guardSlot.setValue(previous);
    if (faulted) {
        if (faultCode)
            *faultCode = frame.code;
        return kGuardFaulted;
    }
    return kGuardCompleted;
}
