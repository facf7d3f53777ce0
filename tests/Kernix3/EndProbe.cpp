// A library that holds the Kernix library, for the end tests: the host starts
// the scenario in it and then lets it go.
#include "EndScenario.h"

extern "C" __declspec(dllexport) int startScenario(int level, const char* folder) {
    return startEndScenario(level, folder, false);
}
