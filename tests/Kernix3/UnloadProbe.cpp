// A library that holds the Kernix library: the unload tests start its loading
// controller and then let the library go with the thread still running.
#include <windows.h>

#include "ThreadLoadingController.h"
#include "ThreadManager.h"

using namespace Marlox::Kernix;

// Starts the controller and waits until its thread is listed. Its id, or 0
// when it did not start.
extern "C" __declspec(dllexport) int startController() {
    CThreadLoadingController* controller = CThreadLoadingController::instance();
    controller->addLoad(1, 1, 1);
    for (int waited = 0; waited < 5000; ++waited) {
        if (CThreadManager::instance()->hasThread(controller->getThreadID()))
            return controller->getThreadID();
        Sleep(1);
    }
    return 0;
}
