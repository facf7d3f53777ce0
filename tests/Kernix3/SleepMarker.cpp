// Helper child of the process tests: sleeps, then writes a marker file.
//   kernix_sleep_marker <milliseconds> <marker path>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    Sleep(static_cast<DWORD>(std::atoi(argv[1])));
    FILE* marker = std::fopen(argv[2], "wb");
    if (!marker)
        return 3;
    std::fputs("done", marker);
    std::fclose(marker);
    return 0;
}
