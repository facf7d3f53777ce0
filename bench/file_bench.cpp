// The file classes' cost over the bare runtime on one 64 MiB file in the
// temporary folder: CFile::read in 64 KiB pieces against fread in the same
// pieces, and CFile::load and CLfsFile::load against fopen + fread of the
// whole file into a new block, opening included. Best of several rounds,
// taken in turns; a sample of the piecewise reads is several passes, as one
// pass is short.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CFile.h"
#include "CLfsFile.h"

using namespace Marlox::Kernix;

namespace {

const std::size_t kPiece = 64 * 1024;
const int kPasses = 8;

double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Sums every 4096th byte so that no read can be left out.
unsigned sample(const unsigned char* data, std::size_t count) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < count; i += 4096)
        sum += data[i];
    return sum;
}

// The read loops alone are timed: opening costs the same order as a pass.
double readPieces(const char* path, std::vector<unsigned char>& piece, unsigned* sum) {
    CFile file;
    if (!file.open(path, CFile::modeRead))
        std::exit(1);
    const double start = seconds();
    *sum = 0;
    int count;
    while ((count = file.read(piece.data(), kPiece)) > 0)
        *sum += sample(piece.data(), count);
    return seconds() - start;
}

double freadPieces(const char* path, std::vector<unsigned char>& piece, unsigned* sum) {
    FILE* file = std::fopen(path, "rb");
    if (!file)
        std::exit(1);
    const double start = seconds();
    *sum = 0;
    std::size_t count;
    while ((count = std::fread(piece.data(), 1, kPiece, file)) > 0)
        *sum += sample(piece.data(), count);
    const double elapsed = seconds() - start;
    std::fclose(file);
    return elapsed;
}

template <typename File>
unsigned loadWhole(const char* path, std::size_t size) {
    File file;
    const unsigned char* data = file.load(path);
    if (!data)
        std::exit(1);
    return sample(data, size);
}

unsigned freadWhole(const char* path, std::size_t size) {
    FILE* file = std::fopen(path, "rb");
    if (!file)
        std::exit(1);
    std::fseek(file, 0, SEEK_END);
    const long length = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    unsigned char* data = new unsigned char[length];
    if (std::fread(data, 1, length, file) != static_cast<std::size_t>(length))
        std::exit(1);
    std::fclose(file);
    const unsigned sum = sample(data, size);
    delete[] data;
    return sum;
}

struct Case {
    const char* name;
    double best;
};

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    const std::size_t size = 64u << 20;
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    const std::string path = std::string(folder) + "framix_file_bench.bin";
    {
        std::vector<unsigned char> content(size);
        for (std::size_t i = 0; i < size; ++i)
            content[i] = static_cast<unsigned char>(i * 2654435761u >> 24);
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file || std::fwrite(content.data(), 1, size, file) != size)
            return 1;
        std::fclose(file);
    }

    std::vector<unsigned char> piece(kPiece);
    const char* p = path.c_str();
    Case cases[] = {{"CFile::read, 64 KiB pieces", 1e30}, {"fread, 64 KiB pieces", 1e30},
                    {"CFile::load", 1e30},                 {"CLfsFile::load", 1e30},
                    {"fopen + fread of the whole file", 1e30}};
    unsigned sums[5] = {};
    // Round 0 warms the cache and is not counted.
    for (int round = 0; round <= rounds; ++round) {
        for (int i = 0; i < 5; ++i) {
            double elapsed = 0;
            if (i < 2) {
                for (int pass = 0; pass < kPasses; ++pass)
                    elapsed += i == 0 ? readPieces(p, piece, &sums[i])
                                      : freadPieces(p, piece, &sums[i]);
            } else {
                const double start = seconds();
                sums[i] = i == 2   ? loadWhole<CFile>(p, size)
                          : i == 3 ? loadWhole<CLfsFile>(p, size)
                                   : freadWhole(p, size);
                elapsed = seconds() - start;
            }
            if (round > 0)
                cases[i].best = std::min(cases[i].best, elapsed);
        }
    }
    std::remove(p);
    if (std::count(sums, sums + 5, sums[0]) != 5) {
        std::printf("file_bench: the readers disagree\n");
        return 1;
    }

    std::printf("file_bench: 64 MiB file, best of %d\n", rounds);
    for (int i = 0; i < 5; ++i)
        std::printf("  %-34s %8.2f ms\n", cases[i].name,
                    cases[i].best * 1e3 / (i < 2 ? kPasses : 1));
    std::printf("  ratio CFile::read / fread:             %.3f (goal <= 1.05)\n",
                cases[0].best / cases[1].best);
    std::printf("  ratio CFile::load / fopen + fread:     %.3f (goal <= 1.05)\n",
                cases[2].best / cases[4].best);
    std::printf("  ratio CLfsFile::load / fopen + fread:  %.3f (goal <= 1.05)\n",
                cases[3].best / cases[4].best);
    return 0;
}
