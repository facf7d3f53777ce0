// Setting the system clock, and the observers told when it was set.
//
// CTime::setCurrentTime hands the time to a replaceable hook; the default
// hooks keep it within [2000-01-01 00:00:00, 2038-01-01 00:00:00], leave the
// clock alone while it is within the tolerance, set the local time of the
// system and tell the observers.
//
// Static members of CTime:
//   bool setCurrentTime(const CTime& t, int toleranceSeconds)
//   bool setCurrentTime(const MsTime& t, int toleranceSeconds)
//       Hands t (a CTime normalised; an MsTime as it comes, with its weekday
//       computed) to the hook. False when the hook stored a clock failure
//       code on this thread; the code stays there. A hook that stores
//       nothing leaves the thread's earlier code in place, and an earlier
//       code does not make this call fail.
//       With a replaced hook and its notify flag on, the observers are told
//       of the normalised time (not kept within the bounds) once the hook
//       has succeeded; the default hooks tell them themselves.
//   void setCurrentTimeNoResult(const CTime& t, int toleranceSeconds)
//       The same without the result.
//   RtcSetter   setRtcSetter(RtcSetter hook [, bool notifyAfterSet])
//   RtcSetterMs setRtcSetter(RtcSetterMs hook [, bool notifyAfterSet])
//       Install a hook (never an empty one) and return the one it replaces;
//       the forms without the flag leave it as it was. The flags start off.
//   bool defaultRtcSetter(const CTime& t, int toleranceSeconds)
//   void defaultRtcSetter(const MsTime& t, int toleranceSeconds)
//       The default hooks. A tolerance other than 0 skips the setting (no
//       call, no observer, no code) while |now - t| <= tolerance. A clock
//       that refuses the time stores clockErrorRefused and tells nobody.
//       The MsTime form passes the record's milliseconds through, also when
//       a bound replaced the time. With no observer attached a successful
//       setting logs "CTime::setCurrentTime() success without callback
//       function" at level 4. The CTime form returns false when the clock
//       refused the time.
//   bool attachObserver(TimeObserver observer)
//       Appends a copy; true (false after the library's end,
//       ProcessLifetime.h). Duplicates are called once each; there is no
//       detach. An observer may attach others: they are told from the next
//       notification on.
//   void notifyObservers(const CTime& t)
//       Calls every observer in order of attachment with a copy of t, on
//       the calling thread, with no lock held.
//
// Hooks and flags are process-wide globals without a lock: a caller that
// replaces them while other threads set the time serialises that itself.
#pragma once

#include "Callback.h"

struct _SYSTEMTIME;

namespace Marlox {
namespace Kernix {

class CTime;
struct MsTime;

typedef CCallback<bool(const CTime&, int)> RtcSetter;
typedef CCallback<void(const MsTime&, int)> RtcSetterMs;
typedef CCallback<void(CTime)> TimeObserver;

// Failure codes a hook leaves with setLastErrorCode.
enum ClockErrorCode {
    clockErrorRefused = 0x1000000e,  // the system refused the time (default hooks)
    clockErrorFailed = 0x1000000f    // for replacement hooks
};

// The platform call the default hooks set the clock with, SetLocalTime
// unless replaced. Tests put a fake here so that they never set the clock;
// null restores SetLocalTime. Returns the function replaced (null: the
// system's).
typedef int(__stdcall* LocalTimeFunction)(const _SYSTEMTIME* localTime);
LocalTimeFunction Kernix_setLocalTimeFunction(LocalTimeFunction function);

} // namespace Kernix
} // namespace Marlox
