// The time module's costs against the runtime and the system:
// CTime::format against strftime on the same fields, CTime::parse against
// sscanf of the same text, and CTime::getTickMs against a bare
// QueryPerformanceCounter on one thread and on four at once.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

#include "BenchTiming.h"
#include "KernixTime.h"

using Marlox::Kernix::CTime;

namespace {

volatile unsigned g_sink;

// Best of five rounds, in nanoseconds per call.
template <typename Work>
double best(Work work, int calls) {
    double result = 1e30;
    for (int round = 0; round < 5; ++round)
        result = std::min(result, bench::NsPerFrame(work, calls));
    return result;
}

// Wall time of four threads running read() `calls` times each, per call.
// Each thread sums into a local: a shared sink would put the threads'
// writes on a cache line the readers share.
template <typename Read>
double bestOnFour(Read read, int calls) {
    double result = 1e30;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                unsigned sum = 0;
                for (int i = 0; i < calls; ++i)
                    sum += read();
                g_sink = g_sink + sum;
            });
        for (std::thread& thread : threads)
            thread.join();
        const auto stop = std::chrono::steady_clock::now();
        result = std::min(result,
                          std::chrono::duration<double, std::nano>(stop - start).count() / calls);
    }
    return result;
}

void report(const char* what, double ours, const char* baseline, double theirs) {
    std::printf("  %-34s %9.1f ns/call\n", what, ours);
    std::printf("  %-34s %9.1f ns/call\n", baseline, theirs);
    std::printf("  ratio: %.2f\n", ours / theirs);
}

} // namespace

int main(int argc, char** argv) {
    const int calls = argc > 1 ? std::atoi(argv[1]) : 200000;

    // The same instants in both forms.
    std::vector<CTime> times;
    std::vector<std::tm> tms;
    for (int i = 0; i < 1024; ++i) {
        const CTime t(1700000000ull + i * 7919ull * 61, false);
        times.push_back(t);
        std::tm tm = {};
        tm.tm_year = t.year - 1900;
        tm.tm_mon = t.month - 1;
        tm.tm_mday = t.day;
        tm.tm_wday = t.wday;
        tm.tm_hour = t.hour;
        tm.tm_min = t.minute;
        tm.tm_sec = t.second;
        tms.push_back(tm);
    }
    std::vector<std::vector<char>> texts;
    char line[4 * 19 + 1];
    for (const CTime& t : times) {
        t.format(line, "yyyy-MM-dd HH:mm:ss", 0);
        texts.emplace_back(line, line + sizeof line);
    }

    std::printf("time_bench: %d calls, best of 5\n", calls);
    unsigned n = 0;
    const double format = best([&] {
        times[++n & 1023].format(line, "yyyy-MM-dd HH:mm:ss", 0);
        g_sink = g_sink + line[18];
    }, calls);
    const double strftimeNs = best([&] {
        std::strftime(line, sizeof line, "%Y-%m-%d %H:%M:%S", &tms[++n & 1023]);
        g_sink = g_sink + line[18];
    }, calls);
    report("CTime::format", format, "strftime", strftimeNs);

    CTime parsed;
    const double parse = best([&] {
        parsed.parse(texts[++n & 1023].data(), "yyyy-MM-dd HH:mm:ss", 0);
        g_sink = g_sink + parsed.second;
    }, calls);
    const double scan = best([&] {
        int f[6];
        std::sscanf(texts[++n & 1023].data(), "%d-%d-%d %d:%d:%d", &f[0], &f[1], &f[2], &f[3],
                    &f[4], &f[5]);
        g_sink = g_sink + f[5];
    }, calls);
    report("CTime::parse", parse, "sscanf", scan);

    auto tick = [] { return static_cast<unsigned>(CTime::getTickMs()); };
    auto counter = [] {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        return static_cast<unsigned>(now.LowPart);
    };
    report("CTime::getTickMs, one thread", best([&] { g_sink = g_sink + tick(); }, calls * 5),
           "QueryPerformanceCounter, one thread",
           best([&] { g_sink = g_sink + counter(); }, calls * 5));
    report("CTime::getTickMs, four threads", bestOnFour(tick, calls * 5),
           "QueryPerformanceCounter, four threads", bestOnFour(counter, calls * 5));
    return 0;
}
