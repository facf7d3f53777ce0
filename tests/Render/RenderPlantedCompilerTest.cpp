// A library named like the shader compiler lies in the host's folder, which
// is also the current folder: the module must take the system's instead.
#include <gtest/gtest.h>

#include "RenderHost.h"

using namespace RenderHost;

namespace {

std::string plantedPath() { return ownFolder() + "d3dcompiler_47.dll"; }
std::string markerPath() { return plantedPath() + ".loaded"; }

bool fileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

TEST(RenderPlantedCompiler, TheHostFoldersCopyIsNeverLoaded) {
    ASSERT_TRUE(fileExists(plantedPath())) << "the planted library is missing";
    DeleteFileA(markerPath().c_str());
    SetCurrentDirectoryA(ownFolder().c_str());

    TestWindow window(64, 64);
    void* handle = exports().open(window.hwnd());
    EXPECT_NE(handle, nullptr);
    EXPECT_EQ(DebugLog::count("CD3D11Render ShaderInit Success.\n"), 1);

    EXPECT_FALSE(fileExists(markerPath())) << "the planted library was loaded";
    HMODULE compiler = GetModuleHandleA("d3dcompiler_47.dll");
    ASSERT_NE(compiler, nullptr);
    EXPECT_EQ(GetProcAddress(compiler, "FramixPlantedMarker"), nullptr);
    char path[MAX_PATH] = {0};
    GetModuleFileNameA(compiler, path, MAX_PATH);
    EXPECT_EQ(std::string(path).find(ownFolder()), std::string::npos) << path;
    if (handle)
        exports().close(handle);
}

} // namespace

int main(int argc, char** argv) { return runHostTests(argc, argv); }
