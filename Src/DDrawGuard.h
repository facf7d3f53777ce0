// Runs one call so that a processor fault inside it (a bad pointer in a
// host's frame, say) ends that call instead of the process. The compiler has
// no structured exception blocks, so this stands in for one around a single
// call on the calling thread.
#pragma once

enum GuardResult {
    kGuardCompleted,    // the call returned normally
    kGuardFaulted,      // an exception inside the call ended it
    kGuardUnavailable,  // the guard could not be set up; the call did not run
};

typedef void (*GuardedFunc)(void* context);

// Calls func(context). A fault raised on this thread while the call runs
// resumes here; its code goes to *faultCode when given. Faults on other
// threads, and on this one before or after the call, are left to whoever
// handles them otherwise. func must own nothing that needs cleaning up when
// it is cut short (no destructors, locks or exception frames of its own).
GuardResult CallGuarded(GuardedFunc func, void* context, unsigned long* faultCode = nullptr);
