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

int main(int argc, char** argv) { return runHostTests(argc, argv); }
