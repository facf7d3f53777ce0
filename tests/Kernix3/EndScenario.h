// What runs while a program that holds the library ends, built into both the
// end host and the end probe library; the host starts it in one of them.
#pragma once

// Sets the level and the log file ("kernix.log" in folder, given without a
// closing backslash), then leaves
// behind: a static thread still looping, the loading controller with loads,
// a static thread already stopped, and the thread registry, the default
// file system, the string registry and a time observer all used. A static
// object built before all of these uses them again once the rest of the
// image's teardown is over and logs what it found at level 4:
//   "end scenario: late: string kept, controller listed, looping gone,
//    file written"
// With leakThread, a thread that its owner never stops logs a trace line
// every millisecond until the process ends (a library about to be unloaded
// cannot have one). 1 once the threads run, else 0.
int startEndScenario(int level, const char* folder, bool leakThread);
