// Time records set field by field, past the constructors' normalising.
#pragma once

#include "KernixTime.h"

// A CTime whose wday and extra say nothing about its date.
inline Marlox::Kernix::CTime rawTime(int year, int month, int day, int hour, int minute,
                                     int second, int wday = 0, int extra = 0) {
    Marlox::Kernix::CTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.wday = wday;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    t.extra = extra;
    return t;
}

// An MsTime with these fields and all others at 0.
inline Marlox::Kernix::MsTime rawMsTime(int year, int month, int day, int hour, int minute,
                                        int second, int millisecond) {
    Marlox::Kernix::MsTime m = Marlox::Kernix::MsTime();
    m.year = year;
    m.month = month;
    m.day = day;
    m.hour = hour;
    m.minute = minute;
    m.second = second;
    m.millisecond = millisecond;
    return m;
}
