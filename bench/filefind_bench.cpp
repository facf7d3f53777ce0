// The directory search's cost over the bare runtime loop: CFileFind over a
// folder of 5000 files (name and length of every entry) against
// _findfirst64i32/_findnext64i32 reading the same.
#include <windows.h>
#include <direct.h>
#include <io.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FileFind.h"

using Marlox::Kernix::CFileFind;

namespace {

const int kRounds = 15;

double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Entries seen and the sum of their lengths, so that nothing is left out.
struct Walk {
    int entries = 0;
    unsigned long long bytes = 0;
};

Walk walkFileFind(const std::string& pattern) {
    Walk walk;
    CFileFind find;
    for (bool found = find.findFile(pattern.c_str()); found; found = find.findNextFile()) {
        const std::string name = find.getFileName();
        walk.bytes += find.getLength() + name.size();
        ++walk.entries;
    }
    return walk;
}

Walk walkBare(const std::string& pattern) {
    Walk walk;
    _finddata64i32_t data;
    const intptr_t handle = _findfirst64i32(pattern.c_str(), &data);
    if (handle == -1)
        return walk;
    do {
        const std::string name = data.name;
        walk.bytes += data.size + name.size();
        ++walk.entries;
    } while (_findnext64i32(handle, &data) == 0);
    _findclose(handle);
    return walk;
}

} // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 5000;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string folder = std::string(temp) + "framix_filefind_bench\\";
    _mkdir(folder.c_str());
    for (int i = 0; i < files; ++i) {
        char name[32];
        snprintf(name, sizeof name, "entry%05d.dat", i);
        FILE* file = fopen((folder + name).c_str(), "wb");
        if (!file)
            return 1;
        fwrite(name, 1, i % 64, file);
        fclose(file);
    }
    const std::string pattern = folder + "*";

    // Warm-up of both, and a check that they see the same.
    const Walk checked = walkFileFind(pattern);
    const Walk bareChecked = walkBare(pattern);
    if (checked.entries != files + 2 || checked.bytes != bareChecked.bytes)
        return 1;

    // The order alternates so that neither side always runs second.
    double best = 1e30, bestBare = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        for (int side = 0; side < 2; ++side) {
            const bool ours = (side == 0) == (round % 2 == 0);
            const double start = seconds();
            ours ? walkFileFind(pattern) : walkBare(pattern);
            double& kept = ours ? best : bestBare;
            kept = std::min(kept, seconds() - start);
        }
    }

    for (int i = 0; i < files; ++i) {
        char name[32];
        snprintf(name, sizeof name, "entry%05d.dat", i);
        remove((folder + name).c_str());
    }
    _rmdir(folder.c_str());

    printf("filefind_bench: %d files, best of %d\n", files, kRounds);
    printf("  CFileFind:                       %8.3f ms\n", best * 1e3);
    printf("  _findfirst64i32/_findnext64i32:  %8.3f ms\n", bestBare * 1e3);
    printf("  ratio: %.2f\n", best / bestBare);
    return 0;
}
