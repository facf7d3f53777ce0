// Thread start costs against std::thread, and the per-pass checks of a
// thread procedure against their bare parts.
//
//   start:   createThread until the first instruction of threadProc, against
//            std::thread's constructor until its function runs
//   cycle:   createThread + destroyThread of a procedure that polls the loop
//            flag every millisecond, against std::thread start, a flag
//            polled the same way, and join
//   looping: one looping() call against one bare atomic load
//   timeout: one isTimeout() call against one bare CTime::getTickMs
//
// Medians of many runs; the ratios are the figures.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "BenchTiming.h"
#include "KernixTime.h"
#include "PrintLog.h"
#include "Thread.h"

using namespace Marlox::Kernix;

namespace {

double nowUs() {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::atomic<double> g_entered{0};

class MarkThread : public CThread {
public:
    MarkThread() : CThread("bench", 64, 0, 0) {}
    ~MarkThread() override { finishThread(); }

protected:
    void threadProc() override {
        g_entered = nowUs();
        while (looping())
            sleep(1);
    }
};

struct Pair {
    double kernix, baseline;
};

// Start latency: until the first instruction on the new thread.
Pair startLatency(int runs) {
    std::vector<double> kernix, baseline;
    MarkThread thread;
    for (int i = 0; i < runs; ++i) {
        g_entered = 0;
        double start = nowUs();
        thread.createThread();
        while (g_entered == 0) {
        }
        kernix.push_back(g_entered - start);
        thread.destroyThread();

        std::atomic<double> entered{0};
        start = nowUs();
        std::thread plain([&] { entered = nowUs(); });
        while (entered == 0) {
        }
        baseline.push_back(entered - start);
        plain.join();
    }
    return {median(kernix), median(baseline)};
}

// A whole start and stop.
Pair cycle(int runs) {
    std::vector<double> kernix, baseline;
    MarkThread thread;
    for (int i = 0; i < runs; ++i) {
        double start = nowUs();
        thread.createThread();
        thread.destroyThread();
        kernix.push_back(nowUs() - start);

        // The same procedure: poll a flag every millisecond until it drops.
        std::atomic<bool> run{true};
        start = nowUs();
        std::thread plain([&] {
            while (run)
                Sleep(1);
        });
        run = false;
        plain.join();
        baseline.push_back(nowUs() - start);
    }
    return {median(kernix), median(baseline)};
}

class IdleThread : public CThread {
public:
    IdleThread() : CThread("bench idle", 64, 0, 0) {}

protected:
    void threadProc() override {}
};

template <typename Work>
double medianNsPerCall(Work work, int calls, int runs) {
    std::vector<double> values;
    for (int i = 0; i < runs; ++i)
        values.push_back(bench::NsPerFrame(work, calls));
    return median(values);
}

void report(const char* what, double kernix, double baseline, const char* unit, const char* goal = "") {
    std::printf("  %-8s kernix %10.3f %s  baseline %10.3f %s  ratio %.2f%s\n", what, kernix, unit, baseline,
                unit, kernix / baseline, goal);
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 200;
    setLogLevel(1);

    std::printf("thread_bench: medians of %d starts, of 21 rounds of calls\n", runs);
    Pair start = startLatency(runs);
    report("start", start.kernix, start.baseline, "us", " (goal <= 1.2)");
    Pair whole = cycle(runs);
    report("cycle", whole.kernix, whole.baseline, "us", " (goal <= 1.2)");

    IdleThread idle;
    std::atomic<bool> flag{false};
    volatile bool sink = false;
    const int calls = 100000;
    double looping = medianNsPerCall([&] { sink = idle.looping(); }, calls, 21);
    double load = medianNsPerCall([&] { sink = flag.load(); }, calls, 21);
    report("looping", looping, load, "ns");

    idle.setTimeout(100000);
    volatile std::uint64_t tick = 0;
    double timeout = medianNsPerCall([&] { sink = idle.isTimeout(); }, calls, 21);
    double bare = medianNsPerCall([&] { tick = CTime::getTickMs(); }, calls, 21);
    report("timeout", timeout, bare, "ns");
    (void)sink;
    (void)tick;
    return 0;
}
