// Collects the whole log lines, prefix and all, handed to the print function
// while it lives, with the log as LogCapture::consoleOnly() sets it.
#pragma once

#include <string>
#include <vector>

#include "LogCapture.h"
#include "PrintLog.h"

class PrintedLines {
public:
    PrintedLines() {
        lines().clear();
        LogCapture::consoleOnly();
        Marlox::Kernix::setPrintFunction(Marlox::Kernix::PrintFunction(&record));
    }
    ~PrintedLines() {
        Marlox::Kernix::setPrintFunction(Marlox::Kernix::PrintFunction());
        lines().clear();
    }

    const std::vector<std::string>& all() const { return lines(); }
    // Lines that end in message.
    int count(const std::string& message) const {
        int found = 0;
        for (const std::string& line : lines())
            if (line.size() >= message.size() &&
                line.compare(line.size() - message.size(), message.size(), message) == 0)
                ++found;
        return found;
    }
    void clear() { lines().clear(); }

private:
    static std::vector<std::string>& lines() {
        static std::vector<std::string> printed;
        return printed;
    }
    static void record(const char* line) { lines().push_back(line); }
};
