// Host of the unload tests: loads the probe library, starts its controller
// and then ends in one of three ways.
//   kernix_unload_host <library> exit <code>   return the code from main
//   kernix_unload_host <library> free          FreeLibrary, then return 0
// Exit code 2 or 3 when the library or its controller does not start.
#include <windows.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    HMODULE library = LoadLibraryA(argv[1]);
    if (!library)
        return 2;
    typedef int (*Start)();
    Start start = reinterpret_cast<Start>(GetProcAddress(library, "startController"));
    if (!start || start() == 0)
        return 3;
    if (std::strcmp(argv[2], "free") == 0)
        return FreeLibrary(library) ? 0 : 4;
    return argc > 3 ? std::atoi(argv[3]) : 0;
}
