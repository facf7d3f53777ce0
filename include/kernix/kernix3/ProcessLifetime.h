// When the library's process-wide objects end.
//
// The rule: every process-wide object of the library outlives every static
// object and every exit handler of the program, or of the DLL, that links
// the library, and the log outlives every other object of the library. So a
// static object of the host, a thread stopped while the program ends, or a
// singleton's own destructor can still log, list threads, open files, look
// up strings and tell time observers; nothing is destroyed while the program
// can still reach it, and nothing is created again after it was destroyed.
//
// How the order is fixed:
//
// - The library's end is one object built at load with initialisation
//   priority 102, before every static object of default priority, the host's
//   own among them. The runtime destroys statics and runs atexit handlers in
//   the reverse order of their registration, so this object is destroyed
//   after all of them: after main has returned or exit was called, once the
//   program's own teardown is over; in a DLL, at its unload (FreeLibrary, or
//   the process ending with the DLL loaded), once the DLL's own teardown is
//   over.
// - Objects created on first use (ProcessInstance.h: the thread registry
//   and its facade, the loading controller, the string registry, the time
//   observers' list) register their end here rather than with atexit; the
//   library's end runs those ends, the last registered first. The log's
//   state, also created on first use, registers as the last to end: every
//   other end may log.
// - The two thread-local slots and the time format are built at load with
//   priority 101, before the library's end, so they outlive it as well: the
//   log's print functions and the time observers run through callbacks that
//   set a slot.
// - The default file system owns nothing: once created it is never
//   destroyed, so every path, the log's rotation during the end among them,
//   finds one.
// - Once an object has ended, its instance() returns null and the calls that
//   need it do nothing; a log line is then dropped. The log waits for the
//   lines that are under way before it goes; a line that does not finish in
//   time (its thread was killed, or a print function does not return) keeps
//   the log's state, which is then never freed.
// - A thread whose owner never stopped it still runs after the end. The
//   registry it is listed in is then never freed, since the thread still
//   leaves it when its procedure returns.
//
// A host object with an initialisation priority of 102 or less is outside
// this order.
#pragma once

namespace Marlox {
namespace Kernix {

enum ProcessEndOrder {
    endBeforeLog,  // may log while it ends: the last registered ends first
    endLast,       // the log's state, after every other end
};

// Registers end to run at the library's end. False when it cannot be taken:
// the library's end is not built yet (a static initialiser of priority 102
// or less), is over, or has no room left. The object then never ends.
bool atProcessEnd(void (*end)(), ProcessEndOrder order = endBeforeLog);

} // namespace Kernix
} // namespace Marlox
