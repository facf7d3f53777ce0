#include "LogState.h"

#include <windows.h>

#include <atomic>

#include "ProcessLifetime.h"

namespace Marlox {
namespace Kernix {

namespace {

// How long the end waits for lines under way.
const int kDrainLimitMs = 200;

std::atomic<LogState*> s_state{nullptr};
std::atomic<int> s_holds{0};
std::atomic<bool> s_ended{false};

void endLog() {
    s_ended.store(true);
    // A hold taken before the store sees the state and is waited for; one
    // taken after it sees the end and stays empty.
    for (int waited = 0; s_holds.load() != 0; ++waited) {
        if (waited == kDrainLimitMs)
            return;
        Sleep(1);
    }
    delete s_state.exchange(nullptr);
}

LogState* createState() {
    LogState* state = new LogState;
    s_state.store(state);
    // Last: every other object of the library may log while it ends.
    atProcessEnd(&endLog, endLast);
    return state;
}

} // namespace

LogFileState::~LogFileState() {
    if (file)
        fclose(file);
}

LogStateHold::LogStateHold() : m_state(nullptr) {
    s_holds.fetch_add(1);
    if (s_ended.load()) {
        s_holds.fetch_sub(1);
        return;
    }
    m_state = s_state.load();
    if (!m_state) {
        static LogState* const created = createState();
        m_state = created;
    }
}

LogStateHold::~LogStateHold() {
    if (m_state)
        s_holds.fetch_sub(1);
}

LogState& logState() {
    // No hold of its own: once the end has begun a new one would be empty,
    // and the caller's keeps the state.
    if (LogState* state = s_state.load())
        return *state;
    LogStateHold first;
    return *first;
}

} // namespace Kernix
} // namespace Marlox
