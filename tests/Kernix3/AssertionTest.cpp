/*
 * Runs the assertion reports in a child process and checks its exit code and the start of its
 * standard error. A report does not return, so each test hands the statement to EXPECT_EXIT, and
 * the parent goes on to match the text. Only the message case redirects the log, since it also
 * expects the log line that follows the report.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "Assertion.h"
#include "PrintLog.h"
#include "Semaphore.h"

using namespace Marlox::Kernix;

namespace {

// The runtime's abort ends the process with this code.
const int kAbortCode = 3;

// In the child, log lines go to standard error, where the death test reads.
void logToStandardError(const char* line) {
    fputs(line, stderr);
}

void assertWithMessage() {
    setPrintFunction(PrintFunction(&logToStandardError));
    reportAssertionMessage("x > 0", "why", "int f(int)", "Src\\Kernix3\\Here", 12);
}

} // namespace

// A count of -1 is refused by the platform, which leaves the handle null and sets off the
// constructor's own assertion.
TEST(AssertionDeathTest, SemaphoreWithoutHandleReportsItsConstructor) {
    EXPECT_EXIT(CSemaphore semaphore(-1), testing::ExitedWithCode(kAbortCode),
                "^\\*\\*\\*\\*\\* Internal Program Error - assertion \\(m_internal->m_handle\\) "
                "failed in \\w+::\\w+::CSemaphore::CSemaphore\\(int\\): "
                "Src\\\\Kernix3\\\\Semaphore\\(82\\)\r?\n");
}

TEST(AssertionDeathTest, MessageComesAfterTheLineThenTheLogLine) {
    EXPECT_EXIT(assertWithMessage(), testing::ExitedWithCode(kAbortCode),
                "^\\*\\*\\*\\*\\* Internal Program Error - assertion \\(x > 0\\) failed in "
                "int f\\(int\\): Src\\\\Kernix3\\\\Here\\(12\\): why\r?\n.*custom_abort");
}

TEST(AssertionDeathTest, PlainReportHasNoMessage) {
    EXPECT_EXIT(reportAssertion("p", "void g()", "F", 7), testing::ExitedWithCode(kAbortCode),
                "^\\*\\*\\*\\*\\* Internal Program Error - assertion \\(p\\) failed in "
                "void g\\(\\): F\\(7\\)\r?\n");
}
