// Test helpers that watch the log's outputs from inside the process.
#pragma once

#include <windows.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "CPrintLog.h"
#include "PrintLog.h"

namespace LogCapture {

// Collects OutputDebugStringA text: it raises DBG_PRINTEXCEPTION_C, which a
// vectored handler sees before the system swallows it.
class DebugOutput {
public:
    DebugOutput() {
        instance() = this;
        m_handler = AddVectoredExceptionHandler(1, &DebugOutput::handler);
    }
    ~DebugOutput() {
        RemoveVectoredExceptionHandler(m_handler);
        instance() = nullptr;
    }
    std::string text() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_text;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_text.clear();
    }

private:
    static DebugOutput*& instance() {
        static DebugOutput* current = nullptr;
        return current;
    }
    static LONG CALLBACK handler(EXCEPTION_POINTERS* info) {
        DebugOutput* self = instance();
        const EXCEPTION_RECORD* record = info->ExceptionRecord;
        if (!self || record->ExceptionCode != DBG_PRINTEXCEPTION_C || record->NumberParameters < 2)
            return EXCEPTION_CONTINUE_SEARCH;
        const char* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
        std::size_t length = record->ExceptionInformation[0];
        std::lock_guard<std::mutex> lock(self->m_mutex);
        // The length counts the terminating zero.
        self->m_text.append(text, length ? length - 1 : 0);
        return EXCEPTION_CONTINUE_EXECUTION;
    }

    void* m_handler;
    std::mutex m_mutex;
    std::string m_text;
};

// A console stand-in: records every attribute set, and can play a missing
// console (redirected output).
class Console {
public:
    explicit Console(bool present = true, unsigned short current = 0x1F) {
        state().present = present;
        state().current = current;
        state().sets.clear();
        Marlox::Kernix::KernixConsoleHooks hooks = {&Console::get, &Console::set};
        Marlox::Kernix::Kernix_setConsoleHooks(&hooks);
    }
    ~Console() { Marlox::Kernix::Kernix_setConsoleHooks(nullptr); }
    const std::vector<unsigned short>& sets() const { return state().sets; }
    void clear() { state().sets.clear(); }

private:
    struct State {
        bool present;
        unsigned short current;
        std::vector<unsigned short> sets;
    };
    static State& state() {
        static State s;
        return s;
    }
    static bool get(unsigned short* attribute) {
        if (!state().present)
            return false;
        *attribute = state().current;
        return true;
    }
    static void set(unsigned short attribute) {
        state().sets.push_back(attribute);
        state().current = attribute;
    }
};

// The log as the tests of other modules want it: level 4, no log file.
inline void consoleOnly() {
    Marlox::Kernix::PrintOptions options = {};
    options.flags.noLogFile = 1;
    Marlox::Kernix::setPrintOptions(options);
    Marlox::Kernix::setLogLevel(4);
}

// Takes the print function's place while it lives and keeps the messages
// (each line without its prefix) that contain the filter text. Lines come
// from any thread.
class Messages {
public:
    explicit Messages(std::string filter = "") : m_filter(std::move(filter)) {
        Marlox::Kernix::setPrintFunction(
            Marlox::Kernix::PrintFunction::bind<Messages, &Messages::print>(this));
    }
    ~Messages() { Marlox::Kernix::setPrintFunction(Marlox::Kernix::PrintFunction()); }
    // Whether a message kept so far holds the text; keeps them all.
    bool holds(const std::string& text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const std::string& message : m_messages)
            if (message.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> taken;
        taken.swap(m_messages);
        return taken;
    }

    Messages(const Messages&) = delete;
    Messages& operator=(const Messages&) = delete;

private:
    void print(const char* line) {
        std::string text(line);
        std::size_t end = text.find(']');
        if (end != std::string::npos)
            text.erase(0, end + 1);
        if (text.find(m_filter) == std::string::npos)
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.push_back(text);
    }

    std::string m_filter;
    std::mutex m_mutex;
    std::vector<std::string> m_messages;
};

// Replaces every occurrence of `from` in `text`.
inline std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace LogCapture
