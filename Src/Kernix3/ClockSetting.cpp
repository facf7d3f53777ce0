#include "ClockSetting.h"

#include <windows.h>

#include <vector>

#include "Calendar.h"
#include "KernixTime.h"
#include "Mutex.h"
#include "PrintLog.h"
#include "ProcessInstance.h"
#include "TlsSlot.h"

namespace Marlox {
namespace Kernix {

namespace {

LocalTimeFunction s_localTimeFunction = nullptr;  // null: SetLocalTime

BOOL setSystemLocalTime(const SYSTEMTIME* localTime) {
    return s_localTimeFunction ? s_localTimeFunction(localTime) : SetLocalTime(localTime);
}

bool (*const s_defaultHook)(const CTime&, int) = &CTime::defaultRtcSetter;
void (*const s_defaultHookMs)(const MsTime&, int) = &CTime::defaultRtcSetter;

RtcSetter s_rtcSetter(s_defaultHook);
RtcSetterMs s_rtcSetterMs(s_defaultHookMs);
bool s_notifyAfterRtcSet = false;
bool s_notifyAfterRtcSetMs = false;

const CTime s_minClockTime(2000, 1, 1, 0, 0, 0);
const CTime s_maxClockTime(2038, 1, 1, 0, 0, 0);

struct TimeObserverList {
    CMutex mutex;
    std::vector<TimeObserver> observers;
};

// Made on first use, ended at the library's end; null after that.
TimeObserverList* timeObserverList() { return ProcessInstance<TimeObserverList>::get(nullptr); }

// Observers are called on a copy, outside the lock, so that they may attach
// others and a slow one does not hold up attaching.
std::vector<TimeObserver> copyObservers() {
    TimeObserverList* list = timeObserverList();
    if (!list)
        return std::vector<TimeObserver>();
    list->mutex.enter();
    std::vector<TimeObserver> copy(list->observers);
    list->mutex.leave();
    return copy;
}

void callObservers(const std::vector<TimeObserver>& observers, const CTime& t) {
    for (const TimeObserver& observer : observers)
        observer(t);
}

// Both default hooks: target is normalised; the milliseconds go to the
// system as the caller gave them.
bool setClock(CTime target, int millisecond, int toleranceSeconds) {
    if (target < s_minClockTime)
        target = s_minClockTime;
    else if (target > s_maxClockTime)
        target = s_maxClockTime;

    if (toleranceSeconds != 0) {
        std::int64_t distance = CTime::getCurrentTime() - target;
        if (distance < 0)
            distance = -distance;
        if (distance <= toleranceSeconds)
            return true;
    }

    SYSTEMTIME local = {};
    local.wYear = static_cast<WORD>(target.year);
    local.wMonth = static_cast<WORD>(target.month);
    local.wDay = static_cast<WORD>(target.day);
    local.wHour = static_cast<WORD>(target.hour);
    local.wMinute = static_cast<WORD>(target.minute);
    local.wSecond = static_cast<WORD>(target.second);
    local.wMilliseconds = static_cast<WORD>(millisecond);
    if (!setSystemLocalTime(&local)) {
        setLastErrorCode(clockErrorRefused);
        return false;
    }

    std::vector<TimeObserver> observers = copyObservers();
    if (observers.empty())
        logInfo("CTime::setCurrentTime() success without callback function\n");
    callObservers(observers, target);
    return true;
}

// Judges the hook of this call alone: the thread's earlier code neither
// fails it nor is lost when the hook stores none.
template <typename Hook, typename Record>
bool runHook(const Hook& hook, const Record& record, int toleranceSeconds) {
    int earlier = getLastErrorCode();
    setLastErrorCode(0);
    hook(record, toleranceSeconds);
    int code = getLastErrorCode();
    if (code == 0) {
        setLastErrorCode(earlier);
        return true;
    }
    return code != clockErrorRefused && code != clockErrorFailed;
}

template <typename Hook>
Hook replaceHook(Hook& installed, const Hook& hook) {
    Hook previous = installed;
    installed = hook;
    return previous;
}

} // namespace

LocalTimeFunction Kernix_setLocalTimeFunction(LocalTimeFunction function) {
    LocalTimeFunction previous = s_localTimeFunction;
    s_localTimeFunction = function;
    return previous;
}

bool CTime::defaultRtcSetter(const CTime& t, int toleranceSeconds) {
    return setClock(t, 0, toleranceSeconds);
}

void CTime::defaultRtcSetter(const MsTime& t, int toleranceSeconds) {
    setClock(CTime(t.year, t.month, t.day, t.hour, t.minute, t.second), t.millisecond,
             toleranceSeconds);
}

bool CTime::setCurrentTime(const CTime& t, int toleranceSeconds) {
    CTime target(t.year, t.month, t.day, t.hour, t.minute, t.second);
    bool succeeded = runHook(s_rtcSetter, target, toleranceSeconds);
    // The default hook tells the observers itself.
    if (succeeded && s_notifyAfterRtcSet && s_rtcSetter != RtcSetter(s_defaultHook))
        notifyObservers(target);
    return succeeded;
}

void CTime::setCurrentTimeNoResult(const CTime& t, int toleranceSeconds) {
    setCurrentTime(t, toleranceSeconds);
}

bool CTime::setCurrentTime(const MsTime& t, int toleranceSeconds) {
    MsTime m = MsTime();
    m.year = t.year;
    m.month = t.month;
    m.day = t.day;
    m.wday = getWeekDay(t.year, t.month, t.day);
    m.hour = t.hour;
    m.minute = t.minute;
    m.second = t.second;
    m.millisecond = t.millisecond;
    bool succeeded = runHook(s_rtcSetterMs, m, toleranceSeconds);
    if (succeeded && s_notifyAfterRtcSetMs && s_rtcSetterMs != RtcSetterMs(s_defaultHookMs))
        notifyObservers(CTime(t.year, t.month, t.day, t.hour, t.minute, t.second));
    return succeeded;
}

RtcSetter CTime::setRtcSetter(RtcSetter hook) {
    return replaceHook(s_rtcSetter, hook);
}

RtcSetter CTime::setRtcSetter(RtcSetter hook, bool notifyAfterSet) {
    s_notifyAfterRtcSet = notifyAfterSet;
    return replaceHook(s_rtcSetter, hook);
}

RtcSetterMs CTime::setRtcSetter(RtcSetterMs hook) {
    return replaceHook(s_rtcSetterMs, hook);
}

RtcSetterMs CTime::setRtcSetter(RtcSetterMs hook, bool notifyAfterSet) {
    s_notifyAfterRtcSetMs = notifyAfterSet;
    return replaceHook(s_rtcSetterMs, hook);
}

bool CTime::attachObserver(TimeObserver observer) {
    TimeObserverList* list = timeObserverList();
    if (!list)
        return false;
    CGuard guard(list->mutex);
    list->observers.push_back(observer);
    return true;
}

void CTime::notifyObservers(const CTime& t) {
    callObservers(copyObservers(), t);
}

} // namespace Kernix
} // namespace Marlox
