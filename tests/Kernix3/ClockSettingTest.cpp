#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ClockSetting.h"
#include "KernixTime.h"
#include "PrintedLines.h"
#include "TimeRecords.h"
#include "TlsSlot.h"

using namespace Marlox::Kernix;

namespace {

const char kNoObserverLine[] = "CTime::setCurrentTime() success without callback function\n";

// Stands in for SetLocalTime in the whole program, so that no test can set
// the machine's clock: it records each call, answers as told, and fails the
// test on a call it was not told to expect.
class FakeClock {
public:
    static void expect(int calls, bool accept = true) {
        state().allowed = calls;
        state().accept = accept;
    }
    static void reset() {
        state().allowed = 0;
        state().calls.clear();
    }
    static int pending() { return state().allowed; }
    static const std::vector<SYSTEMTIME>& calls() { return state().calls; }

    static BOOL WINAPI setLocalTime(const SYSTEMTIME* time) {
        if (state().allowed <= 0) {
            ADD_FAILURE() << "unexpected clock setting to " << time->wYear << "-" << time->wMonth
                          << "-" << time->wDay << " " << time->wHour << ":" << time->wMinute;
            return FALSE;
        }
        --state().allowed;
        state().calls.push_back(*time);
        if (state().accept)
            return TRUE;
        SetLastError(ERROR_PRIVILEGE_NOT_HELD);
        return FALSE;
    }

private:
    struct State {
        int allowed = 0;
        bool accept = true;
        std::vector<SYSTEMTIME> calls;
    };
    static State& state() {
        static State s;
        return s;
    }
};

class FakeClockEnvironment : public ::testing::Environment {
public:
    void SetUp() override { Kernix_setLocalTimeFunction(&FakeClock::setLocalTime); }
    void TearDown() override { Kernix_setLocalTimeFunction(nullptr); }
};

::testing::Environment* const fakeClockEnvironment =
    ::testing::AddGlobalTestEnvironment(new FakeClockEnvironment);

bool (*const defaultHook)(const CTime&, int) = &CTime::defaultRtcSetter;
void (*const defaultHookMs)(const MsTime&, int) = &CTime::defaultRtcSetter;

// Observers stay attached for the rest of the program: each test counts
// only the observers of its own number.
struct Notice {
    int observer;
    CTime time;
};
std::vector<Notice>& notices() {
    static std::vector<Notice> seen;
    return seen;
}
template <int Id>
void observe(CTime t) {
    notices().push_back({Id, t});
}
int noticesOf(int id) {
    int count = 0;
    for (const Notice& notice : notices())
        count += notice.observer == id;
    return count;
}

const int kRecorder = 1;
// The observer that watches what the clock was set to; attached on demand
// so that the first test still runs with none.
void attachRecorder() {
    static bool attached = CTime::attachObserver(TimeObserver(&observe<kRecorder>));
    (void)attached;
}

// What the replacement hooks saw, and the code they leave on the thread.
struct HookLog {
    std::vector<CTime> times;
    std::vector<MsTime> msTimes;
    int stores = 0;  // 0: stores nothing
};
HookLog& hookLog() {
    static HookLog log;
    return log;
}
bool replacementHook(const CTime& t, int) {
    hookLog().times.push_back(t);
    if (hookLog().stores)
        setLastErrorCode(hookLog().stores);
    return true;
}
void replacementHookMs(const MsTime& t, int) {
    hookLog().msTimes.push_back(t);
    if (hookLog().stores)
        setLastErrorCode(hookLog().stores);
}

// Through the CTime or the MsTime form; f holds year .. second, millisecond.
bool setTimeThrough(bool msForm, const int (&f)[7], int tolerance) {
    if (msForm)
        return CTime::setCurrentTime(rawMsTime(f[0], f[1], f[2], f[3], f[4], f[5], f[6]), tolerance);
    return CTime::setCurrentTime(CTime(f[0], f[1], f[2], f[3], f[4], f[5]), tolerance);
}

const char* formName(bool msForm) {
    return msForm ? " MsTime" : " CTime";
}

// Hooks, flags and the thread's code are process-wide: every test starts
// from the default hooks and no code, and puts them back.
class ClockSetting : public ::testing::Test {
protected:
    void SetUp() override {
        // Never the real clock: the fake must be in place.
        ASSERT_EQ(Kernix_setLocalTimeFunction(&FakeClock::setLocalTime), &FakeClock::setLocalTime);
        FakeClock::reset();
        notices().clear();
        hookLog() = HookLog();
        setLastErrorCode(0);
    }
    void TearDown() override {
        EXPECT_EQ(FakeClock::pending(), 0) << "an expected clock setting did not happen";
        CTime::setRtcSetter(RtcSetter(defaultHook), false);
        CTime::setRtcSetter(RtcSetterMs(defaultHookMs), false);
        setLastErrorCode(0);
    }

    PrintedLines log;
};

// Runs first, while no observer is attached yet.
TEST_F(ClockSetting, SuccessWithoutObserversIsLogged) {
    FakeClock::expect(2);
    EXPECT_TRUE(CTime::setCurrentTime(CTime(2020, 6, 15, 12, 0, 0), 0));
    EXPECT_TRUE(CTime::setCurrentTime(rawMsTime(2020, 6, 15, 12, 0, 0, 0), 0));
    EXPECT_EQ(log.count(kNoObserverLine), 2);
    for (const std::string& line : log.all())
        EXPECT_NE(line.find(" info "), std::string::npos) << line;
    ASSERT_EQ(FakeClock::calls().size(), 2u);
}

// The default hooks keep the time within 2000-01-01 and 2038-01-01; the
// observers get the time the clock was set to; an MsTime's milliseconds
// go through as given.
TEST_F(ClockSetting, DefaultHooksSetTheClockWithinTheBounds) {
    struct Case {
        bool msForm;
        int given[7];  // year .. second, millisecond
        int set[7];
    } cases[] = {
        {false, {1999, 12, 31, 23, 59, 59, 0}, {2000, 1, 1, 0, 0, 0, 0}},
        {false, {2040, 5, 5, 12, 0, 0, 0}, {2038, 1, 1, 0, 0, 0, 0}},
        {false, {2038, 1, 1, 0, 0, 0, 0}, {2038, 1, 1, 0, 0, 0, 0}},
        {false, {2024, 2, 29, 12, 34, 56, 0}, {2024, 2, 29, 12, 34, 56, 0}},
        {false, {2024, 2, 30, 24, 0, 0, 0}, {2024, 2, 28, 23, 59, 59, 0}},
        {true, {2021, 7, 4, 12, 0, 0, 250}, {2021, 7, 4, 12, 0, 0, 250}},
        {true, {1999, 12, 31, 23, 59, 59, 999}, {2000, 1, 1, 0, 0, 0, 999}},
        {true, {2040, 5, 5, 0, 0, 0, 1}, {2038, 1, 1, 0, 0, 0, 1}},
    };
    attachRecorder();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.given[0] << "-" << c.given[1] << "-" << c.given[2]
                                        << formName(c.msForm));
        FakeClock::reset();
        notices().clear();
        FakeClock::expect(1);
        EXPECT_TRUE(setTimeThrough(c.msForm, c.given, 0));
        ASSERT_EQ(FakeClock::calls().size(), 1u);
        const SYSTEMTIME& s = FakeClock::calls()[0];
        const int seen[7] = {s.wYear, s.wMonth, s.wDay, s.wHour, s.wMinute, s.wSecond, s.wMilliseconds};
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(seen[i], c.set[i]) << "field " << i;
        EXPECT_EQ(s.wDayOfWeek, 0);
        ASSERT_EQ(noticesOf(kRecorder), 1);
        EXPECT_EQ(notices()[0].time, CTime(c.set[0], c.set[1], c.set[2], c.set[3], c.set[4], c.set[5]));
        EXPECT_EQ(notices()[0].time.wday, CTime(c.set[0], c.set[1], c.set[2], 0, 0, 0).wday);
    }
    EXPECT_EQ(log.count(kNoObserverLine), 0);
}

// Within the tolerance the default hooks leave the clock alone and say
// nothing, up to and including the tolerance itself; a tolerance of 0 or
// below always sets it. The cases sit where the clock ticking on between
// taking the target and the hook's own reading cannot change the answer.
TEST_F(ClockSetting, ToleranceSkipsOnlyWithinReach) {
    struct Case {
        int secondsFromNow;
        int tolerance;
        bool sets;
    } cases[] = {
        {3, 5, false},  {-3, 5, false}, {0, 5, false}, {5, 5, false},
        {10, 5, true},  {-10, 5, true}, {-6, 5, true}, {0, 0, true},
        {0, -1, true},
    };
    attachRecorder();
    for (const Case& c : cases) {
        for (bool msForm : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.secondsFromNow << "s, tolerance " << c.tolerance
                                            << formName(msForm));
            FakeClock::reset();
            notices().clear();
            log.clear();
            FakeClock::expect(c.sets ? 1 : 0);
            CTime t = CTime::getCurrentTime() + c.secondsFromNow;
            const int target[7] = {t.year, t.month, t.day, t.hour, t.minute, t.second, 0};
            EXPECT_TRUE(setTimeThrough(msForm, target, c.tolerance));
            EXPECT_EQ(getLastErrorCode(), 0);
            EXPECT_EQ(static_cast<int>(FakeClock::calls().size()), c.sets ? 1 : 0);
            EXPECT_EQ(noticesOf(kRecorder), c.sets ? 1 : 0);
            if (!c.sets) {
                EXPECT_TRUE(log.all().empty());
            }
        }
    }
}

// A refused setting fails that call, tells nobody and leaves its code; the
// code does not fail the next call. The default CTime hook itself answers
// false for a refused time.
TEST_F(ClockSetting, RefusedClockFailsOnlyThatCall) {
    const std::function<bool()> forms[] = {
        [] { return CTime::defaultRtcSetter(CTime(2022, 1, 2, 3, 4, 5), 0); },
        [] { return CTime::setCurrentTime(CTime(2022, 1, 2, 3, 4, 5), 0); },
        [] { return CTime::setCurrentTime(rawMsTime(2022, 1, 2, 3, 4, 5, 6), 0); },
        [] {
            CTime::setRtcSetter(RtcSetter(defaultHook), true);
            return CTime::setCurrentTime(CTime(2022, 1, 2, 3, 4, 5), 0);
        },
    };
    attachRecorder();
    for (const auto& setTime : forms) {
        setLastErrorCode(0);
        notices().clear();
        FakeClock::expect(1, false);
        EXPECT_FALSE(setTime());
        EXPECT_EQ(getLastErrorCode(), clockErrorRefused);
        EXPECT_EQ(noticesOf(kRecorder), 0);

        FakeClock::expect(1, true);
        EXPECT_TRUE(setTime());
        EXPECT_EQ(noticesOf(kRecorder), 1);
        EXPECT_EQ(getLastErrorCode(), clockErrorRefused);
    }
    EXPECT_EQ(FakeClock::calls().size(), 8u);
}

// A replacement hook is judged by the code it leaves in this call alone;
// with the notify flag the observers hear of a success only, with the
// normalised time, not kept within the default hooks' bounds.
TEST_F(ClockSetting, ReplacementHookIsJudgedByItsOwnCode) {
    struct Case {
        int earlier;   // the thread's code before the call
        int stores;    // what the hook stores, 0 nothing
        bool result;
        int codeAfter;
    } cases[] = {
        {0, 0, true, 0},
        {1234, 0, true, 1234},
        {clockErrorRefused, 0, true, clockErrorRefused},
        {0, clockErrorRefused, false, clockErrorRefused},
        {0, clockErrorFailed, false, clockErrorFailed},
        {clockErrorFailed, 7, true, 7},
    };
    attachRecorder();
    for (const Case& c : cases) {
        for (bool msForm : {false, true}) {
            SCOPED_TRACE(testing::Message() << "earlier " << c.earlier << ", stores " << c.stores
                                            << formName(msForm));
            hookLog() = HookLog();
            hookLog().stores = c.stores;
            notices().clear();
            setLastErrorCode(c.earlier);
            CTime::setRtcSetter(RtcSetter(&replacementHook), true);
            CTime::setRtcSetter(RtcSetterMs(&replacementHookMs), true);
            EXPECT_EQ(setTimeThrough(msForm, {1999, 12, 31, 23, 59, 60, 0}, 0), c.result);
            EXPECT_EQ(getLastErrorCode(), c.codeAfter);
            EXPECT_EQ(hookLog().times.size() + hookLog().msTimes.size(), 1u);
            ASSERT_EQ(noticesOf(kRecorder), c.result ? 1 : 0);
            if (c.result) {
                EXPECT_EQ(notices()[0].time, CTime(1999, 12, 31, 23, 59, 59));
            }
        }
    }
}

// Who tells the observers: a replacement hook only with its flag, the
// default hook always and only once. setRtcSetter hands back what it
// replaced.
TEST_F(ClockSetting, ObserversAreToldOncePerSetting) {
    struct Case {
        bool replacement;
        bool notifyFlag;
        int notices;
    } cases[] = {
        {true, true, 1},
        {true, false, 0},
        {false, true, 1},
        {false, false, 1},
    };
    attachRecorder();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.replacement ? "replacement" : "default") << " hook, flag "
                                        << c.notifyFlag);
        RtcSetter hook = c.replacement ? RtcSetter(&replacementHook) : RtcSetter(defaultHook);
        RtcSetterMs hookMs = c.replacement ? RtcSetterMs(&replacementHookMs) : RtcSetterMs(defaultHookMs);
        EXPECT_TRUE(CTime::setRtcSetter(hook, c.notifyFlag) == RtcSetter(defaultHook));
        EXPECT_TRUE(CTime::setRtcSetter(hookMs, c.notifyFlag) == RtcSetterMs(defaultHookMs));
        FakeClock::expect(c.replacement ? 0 : 3);
        notices().clear();

        CTime::setCurrentTime(CTime(2023, 3, 3, 3, 3, 3), 0);
        EXPECT_EQ(noticesOf(kRecorder), c.notices);
        CTime::setCurrentTimeNoResult(CTime(2023, 3, 3, 3, 3, 3), 0);
        EXPECT_EQ(noticesOf(kRecorder), 2 * c.notices);
        CTime::setCurrentTime(rawMsTime(2023, 3, 3, 3, 3, 3, 0), 0);
        EXPECT_EQ(noticesOf(kRecorder), 3 * c.notices);
        if (c.replacement) {
            EXPECT_EQ(hookLog().times.size() + hookLog().msTimes.size(), 3u);
        }

        EXPECT_TRUE(CTime::setRtcSetter(RtcSetter(defaultHook)) == hook);
        EXPECT_TRUE(CTime::setRtcSetter(RtcSetterMs(defaultHookMs)) == hookMs);
        hookLog() = HookLog();
    }
}

// The setter form without the flag keeps the flag as it was.
TEST_F(ClockSetting, SetterWithoutFlagKeepsTheFlag) {
    attachRecorder();
    CTime::setRtcSetter(RtcSetter(&replacementHook), true);
    CTime::setRtcSetter(RtcSetter(&replacementHook));
    CTime::setCurrentTime(CTime(2023, 3, 3, 3, 3, 3), 0);
    EXPECT_EQ(noticesOf(kRecorder), 1);
}

// The MsTime hook gets the caller's fields untouched, with the weekday of
// the date (any, at once, for a month out of range); the observers get them
// normalised.
TEST_F(ClockSetting, MsTimeHookGetsTheFieldsAsGiven) {
    struct Case {
        int given[7];  // year .. second, millisecond
        int wday;      // -1: any
        int told[6];
    } cases[] = {
        {{2021, 3, 10, 25, 61, -1, 1250}, 3, {2021, 3, 10, 23, 59, 59}},
        {{2021, 13, 40, 12, 0, 0, -5}, -1, {2021, 12, 31, 12, 0, 0}},
        {{2021, 0, 0, 12, 0, 0, 0}, -1, {2021, 1, 1, 12, 0, 0}},
    };
    attachRecorder();
    CTime::setRtcSetter(RtcSetterMs(&replacementHookMs), true);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.given[0] << "-" << c.given[1] << "-" << c.given[2]);
        hookLog() = HookLog();
        notices().clear();
        const int* g = c.given;
        MsTime given = rawMsTime(g[0], g[1], g[2], g[3], g[4], g[5], g[6]);
        given.extra = 99;
        given.reserved[1] = 7;
        EXPECT_TRUE(CTime::setCurrentTime(given, 0));
        ASSERT_EQ(hookLog().msTimes.size(), 1u);
        const MsTime& m = hookLog().msTimes[0];
        const int seen[7] = {m.year, m.month, m.day, m.hour, m.minute, m.second, m.millisecond};
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(seen[i], g[i]) << "field " << i;
        if (c.wday >= 0) {
            EXPECT_EQ(m.wday, c.wday);
        }
        EXPECT_EQ(m.extra, 0);
        for (int reserved : m.reserved)
            EXPECT_EQ(reserved, 0);
        ASSERT_EQ(noticesOf(kRecorder), 1);
        const int* t = c.told;
        EXPECT_EQ(notices()[0].time, CTime(t[0], t[1], t[2], t[3], t[4], t[5]));
    }
}

TEST_F(ClockSetting, ObserverAttachedTwiceIsCalledTwice) {
    EXPECT_TRUE(CTime::attachObserver(TimeObserver(&observe<2>)));
    EXPECT_TRUE(CTime::attachObserver(TimeObserver(&observe<2>)));
    CTime::notifyObservers(CTime(2025, 5, 5, 5, 5, 5));
    ASSERT_EQ(noticesOf(2), 2);
    EXPECT_EQ(notices().back().time, CTime(2025, 5, 5, 5, 5, 5));
    EXPECT_EQ(log.count(kNoObserverLine), 0);
}

// An observer attached during a notification is told from the next one on.
void attachingObserver(CTime) {
    static bool attached = false;
    notices().push_back({3, CTime()});
    if (!attached)
        attached = CTime::attachObserver(TimeObserver(&observe<4>));
}

TEST_F(ClockSetting, ObserverAttachedByAnObserverJoinsTheNextNotification) {
    CTime::attachObserver(TimeObserver(&attachingObserver));
    CTime::notifyObservers(CTime(2025, 1, 1, 0, 0, 0));
    EXPECT_EQ(noticesOf(3), 1);
    EXPECT_EQ(noticesOf(4), 0);
    CTime::notifyObservers(CTime(2025, 1, 1, 0, 0, 0));
    EXPECT_EQ(noticesOf(3), 2);
    EXPECT_EQ(noticesOf(4), 1);
}

// Attaching from several threads while another notifies loses nobody.
std::atomic<int> s_concurrentNotices{0};
void countingObserver(CTime) {
    ++s_concurrentNotices;
}

TEST_F(ClockSetting, ConcurrentAttachLosesNoObserver) {
    const int threads = 4, each = 25;
    std::vector<std::thread> attachers;
    for (int i = 0; i < threads; ++i)
        attachers.emplace_back([] {
            for (int j = 0; j < each; ++j)
                CTime::attachObserver(TimeObserver(&countingObserver));
        });
    for (int i = 0; i < 20; ++i)
        CTime::notifyObservers(CTime(2025, 1, 1, 0, 0, 0));
    for (std::thread& t : attachers)
        t.join();
    s_concurrentNotices = 0;
    CTime::notifyObservers(CTime(2025, 1, 1, 0, 0, 0));
    EXPECT_EQ(s_concurrentNotices.load(), threads * each);
}

} // namespace
