// What the process holds at one moment, for tests that look for leaks.
//
// Each count comes from a source that gives a figure under Wine too, where
// the process handle count and PrivateUsage stay 0: handles by trying
// handle values from the lowest up to the first 1024 free ones in a row,
// memory from a walk of the address space, threads from a system snapshot.
// GDI and USER objects come from the system's counters, which Wine leaves
// at 0.
//
//     ProcessFootprint before = processFootprint();
//     ... the rounds under test ...
//     ProcessFootprint after = processFootprint();
//     EXPECT_TRUE(grewAtMost("handles", before.handles, after.handles, 4));
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

struct ProcessFootprint {
    SIZE_T privateBytes = 0;   // committed private memory
    DWORD threads = 0;
    DWORD handles = 0;         // open handles of every type
    DWORD events = 0;          // of them, events
    DWORD threadHandles = 0;   // of them, threads
    DWORD gdiObjects = 0;
    DWORD userObjects = 0;
};

ProcessFootprint processFootprint();

// Whether a count grew by at most allowed, for counts that are never 0
// where the platform gives them (handles; the GDI and USER objects of a
// process with a window). One that reads 0 at both ends is reported in the
// test's output as not measured, and holds nothing against the code.
testing::AssertionResult grewAtMost(const char* what, long long before, long long after,
                                    long long allowed);
