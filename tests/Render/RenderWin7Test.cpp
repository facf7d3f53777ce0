// Run as on Windows 7: the one-time version test sends every open to the
// DirectDraw back end and never to Direct3D 11.
#include <gtest/gtest.h>

#include "RenderHost.h"

using namespace RenderHost;

TEST(RenderOnWindows7, OpensTakeTheDirectDrawRoad) {
    TestWindow window(64, 64);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        void* handle = exports().open(window.hwnd());
        EXPECT_EQ(DebugLog::count("TestWin7 :Create CDDrawRender.\n"), attempt);
        if (!handle)
            EXPECT_EQ(DebugLog::count("Create Render Failed.\n"), attempt);
        else
            exports().close(handle);
    }
    EXPECT_EQ(DebugLog::count("System is Windows10"), 0);
    EXPECT_EQ(DebugLog::count("TestWin10"), 0);
    EXPECT_EQ(DebugLog::count("D3DX11Render"), 0);
}

// The frame in whose callback the host closes the handle is still being
// drawn: the handle stays open and goes on drawing.
TEST(RenderOnWindows7, ACallbackCannotCloseItsOwnHandle) {
    TestWindow window(64, 64);
    void* handle = exports().open(window.hwnd());
    ASSERT_NE(handle, nullptr);
    Reentry reentry;
    reentry.call = [&] { return exports().close(handle); };
    exports().setCallback(handle, reentryCallback, reentryValue(&reentry));
    Frame frame(solidPattern(kWhite), 32, 32);
    for (int i = 0; i < 2; ++i) {
        YUVFrameInfo info = frame.info();
        EXPECT_EQ(exports().render(handle, &info), 1);
    }
    EXPECT_EQ(reentry.calls, 2);
    EXPECT_EQ(reentry.result, 0);
    EXPECT_EQ(exports().close(handle), 1);
}

int main(int argc, char** argv) { return runHostTests(argc, argv); }
