// Run with the shader compiler library switched off: no handle can open,
// and each open says why.
#include <gtest/gtest.h>

#include "RenderHost.h"

using namespace RenderHost;

TEST(RenderWithoutCompiler, EveryOpenFailsWithTheLoadMessage) {
    TestWindow window(64, 64);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(exports().open(window.hwnd()), nullptr);
        // Each open tries the load again.
        EXPECT_EQ(DebugLog::count("Load d3dcompiler_47 library failed.\n"), attempt);
        EXPECT_EQ(DebugLog::count("CD3D11Render AddWindow failed.\n"), attempt);
    }
    EXPECT_EQ(DebugLog::count("s_fd3dcompile("), 0);
    EXPECT_EQ(DebugLog::count("ShaderInit Success"), 0);
    EXPECT_EQ(GetModuleHandleA("d3dcompiler_47.dll"), nullptr);
}

int main(int argc, char** argv) { return runHostTests(argc, argv); }
