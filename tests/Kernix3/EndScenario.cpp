/*
 * Brings up threads, the loading controller, log, string registry, file layer and a time observer,
 * then uses them again while the image is torn down. startEndScenario sets s_folder before
 * anything else, and the destructor of s_lateUser returns at once while that string is empty, so
 * an image that never ran the scenario does nothing at its end. The order of the static
 * definitions matters, because destruction runs in reverse: s_folder and s_loopingId must still be
 * usable when s_lateUser goes.
 */
#include "EndScenario.h"

#include <windows.h>

#include <string>

#include "CFile.h"
#include "ClockSetting.h"
#include "KernixTime.h"
#include "PrintLog.h"
#include "StringRegistry.h"
#include "TestThread.h"
#include "ThreadLoadingController.h"
#include "ThreadManager.h"

using namespace Marlox::Kernix;

namespace {

const int kStringKey = 7;

std::string s_folder;  // empty until the scenario was started here
// Kept as a plain number because s_looping is already destroyed when ~LateUser asks whether its id
// is still listed.
int s_loopingId = -1;

// Built before the threads below, so destroyed after them: it runs once the
// image's own teardown is over and only the library's end is left.
struct LateUser {
    ~LateUser();
} s_lateUser;

TestThread s_looping("looping");
TestThread s_stopped("stopped");

void observe(CTime) { logInfo("end scenario: observer told\n"); }

LateUser::~LateUser() {
    if (s_folder.empty())
        return;
    CThreadManager* threads = CThreadManager::instance();
    threads->dumpThreads();
    bool listed = threads->hasThread(CThreadLoadingController::instance()->getThreadID());
    // Gone with its object, also when the system ended its thread first.
    bool loopingListed = threads->hasThread(s_loopingId);
    CFile file;
    // True only when the open succeeds and exactly the 4 bytes of "late" are accepted; a failed
    // open skips the write.
    bool written = file.open((s_folder + "late.txt").c_str(), CFile::modeWrite | CFile::modeCreate) &&
                   file.write("late", 4) == 4;
    file.close();
    logInfo("end scenario: late: string %s, controller %s, looping %s, file %s\n",
            getRegistryString(kStringKey), listed ? "listed" : "missing", loopingListed ? "listed" : "gone",
            written ? "written" : "refused");
    CTime::notifyObservers(CTime::getCurrentTime());
}

} // namespace

int startEndScenario(int level, const char* folder, bool leakThread) {
    s_folder = std::string(folder) + "\\";
    const std::string logPath = s_folder + "kernix.log";
    const char* pathArgs[] = {"-logpath", logPath.c_str()};
    setLogFilter(2, pathArgs);
    setLogLevel(level);

    CThreadLoadingController* controller = CThreadLoadingController::instance();
    controller->addLoad(1, 1, 1);
    controller->addLoad(2, 1, 3);
    s_looping.createThread();
    s_stopped.createThread();
    s_stopped.destroyThread();

    setRegistryString(kStringKey, "kept");
    CFile file;
    file.open((s_folder + "start.txt").c_str(), CFile::modeWrite | CFile::modeCreate);
    file.write("start", 5);
    file.close();
    CTime::attachObserver(TimeObserver(&observe));
    CTime::notifyObservers(CTime::getCurrentTime());

    TestThread* leaked = nullptr;
    if (leakThread) {
        // No code here deletes this object, so no destructor ends its thread.
        leaked = new TestThread("leaked");
        leaked->body = [](TestThread& self) {
            while (self.looping()) {
                logTrace("end scenario: leaked thread logs\n");
                Sleep(1);
            }
        };
        leaked->createThread();
    }

    CThreadManager* threads = CThreadManager::instance();
    // Waiting first matters: the dump and the id taken below then describe threads that have run,
    // unless a wait failed and the result is 0.
    bool running = s_looping.waitRuns(1) && (!leaked || leaked->waitRuns(1)) &&
                   waitFor([&] { return threads->hasThread(controller->getThreadID()); });
    threads->dumpThreads();
    s_loopingId = s_looping.getThreadID();
    return running ? 1 : 0;
}
