// Host of the end tests: starts the scenario in itself or in the probe
// library, then ends one way.
//   kernix_end_host <mode> <level> <folder> [<library>]
// In itself, with a thread that nobody stops: "return" returns 0 from main,
// "exit" calls exit(0), "exit259" exit(259). In the library: "free" unloads it and returns 0, "loaded"
// returns 259 with it still loaded. Exit code 2 on bad arguments, 3 when the
// library or the scenario does not start.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "EndScenario.h"

int main(int argc, char** argv) {
    if (argc < 4)
        return 2;
    const char* mode = argv[1];
    const int level = std::atoi(argv[2]);
    const char* folder = argv[3];
    const bool inLibrary = std::strcmp(mode, "free") == 0 || std::strcmp(mode, "loaded") == 0;
    if (!inLibrary) {
        if (!startEndScenario(level, folder, true))
            return 3;
        if (std::strcmp(mode, "exit") == 0)
            std::exit(0);
        if (std::strcmp(mode, "exit259") == 0)
            std::exit(259);
        return std::strcmp(mode, "return") == 0 ? 0 : 2;
    }
    if (argc < 5)
        return 2;
    HMODULE library = LoadLibraryA(argv[4]);
    if (!library)
        return 3;
    typedef int (*Start)(int, const char*);
    Start start = reinterpret_cast<Start>(reinterpret_cast<void*>(GetProcAddress(library, "startScenario")));
    if (!start || !start(level, folder))
        return 3;
    if (std::strcmp(mode, "free") == 0)
        return FreeLibrary(library) ? 0 : 4;
    // The process ends with the library loaded: the system stops its threads
    // before the library's teardown runs. Their exit code then reads 259,
    // the platform's "still active".
    return 259;
}
