// The Direct3D 11 back end from inside the module: the anti-aliasing rule,
// the plane textures it builds, and how a frame recovers from objects that
// a failed rebuild left missing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "D3DX11Render.h"
#include "RenderHost.h"

using namespace RenderHost;

// While set, every non-throwing allocation fails. The default forms
// allocate with malloc too, so the default deletes free these.
static std::atomic<bool> g_failNothrowNew(false);

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (g_failNothrowNew)
        return nullptr;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (g_failNothrowNew)
        return nullptr;
    return std::malloc(size ? size : 1);
}
namespace {

// Reaches the back end's state the way a failed rebuild would leave it.
class TestRender : public CD3D11Render {
public:
    using CD3D11Render::GetMipLevels;
    using CD3D11Render::NeedAntiAlias;

    void setWindowSize(int width, int height) {
        m_nWindowWidth = width;
        m_nWindowHeight = height;
    }
    int mipLevels() const { return m_nMipLevels; }
    D3D11_TEXTURE2D_DESC textureDesc(int plane) const {
        D3D11_TEXTURE2D_DESC desc = {};
        if (m_pTexture[plane])
            m_pTexture[plane]->GetDesc(&desc);
        return desc;
    }
    bool hasSwapChain() const { return m_pSwapChain && m_pRenderTargetView; }
    void dropRenderTargetView() { m_pRenderTargetView.Reset(); }
    void dropVertexBuffer() { m_pVertexBuffer.Reset(); }
    bool hasVertexBuffer() const { return m_pVertexBuffer; }
    Microsoft::WRL::ComPtr<ID3D11Device> takeDevice() {
        Microsoft::WRL::ComPtr<ID3D11Device> device = m_pD3D11Device;
        m_pD3D11Device.Reset();
        return device;
    }
    void giveDevice(const Microsoft::WRL::ComPtr<ID3D11Device>& device) { m_pD3D11Device = device; }
};


// Runs first in this program: the holder of the shared device is made once
// per process, at the first open.
TEST(D3D11Core, OpenFailsWhenTheDeviceHolderCannotBeAllocated) {
    TestWindow window(64, 64);
    std::size_t mark = DebugLog::mark();
    {
        TestRender render;
        g_failNothrowNew = true;
        int result = render.AddWindow(window.hwnd());
        g_failNothrowNew = false;
        EXPECT_EQ(result, -1);
    }
    EXPECT_EQ(DebugLog::count("CD3D11Render AddWindow failed.\n", mark), 1);
    // The next open makes the holder and succeeds.
    TestRender render;
    EXPECT_EQ(render.AddWindow(window.hwnd()), 0);
}

bool DesktopIsFullHd() {
    RECT desktop = {0, 0, 0, 0};
    GetClientRect(GetDesktopWindow(), &desktop);
    return desktop.right - desktop.left == 1920 && desktop.bottom - desktop.top == 1080;
}

TEST(D3D11Core, MipLevelsFollowTheAntiAliasingRule) {
    if (!DesktopIsFullHd())
        GTEST_SKIP() << "the table is for a 1920x1080 desktop";
    struct Case {
        int antiAlias;   // passed to AntiAliasEnable: only the low byte counts
        int windowWidth, windowHeight;
        int videoWidth, videoHeight;
        bool needAntiAlias;
        int levels;
    } cases[] = {
        {0, 400, 225, 1920, 1080, false, 1},
        {0x100, 400, 225, 1920, 1080, false, 1},
        {1, 400, 225, 1920, 1080, true, 3},
        {0x101, 400, 225, 1920, 1080, true, 3},
        {1, 1000, 600, 1920, 1080, false, 1},
        {1, 1000, 600, 7680, 4320, false, 1},
        {1, 1000, 500, 1280, 720, true, 1},
        {1, 960, 1080, 3840, 2160, true, 1},
        {1, 960, 500, 3840, 2160, true, 2},
        {1, 961, 541, 3840, 2160, false, 1},
        {1, 2000, 540, 3840, 2160, true, 1},
        {1, 100, 100, 1920, 1080, true, 4},
        {1, 10, 10, 1920, 1080, true, 5},
        {1, 0, 0, 16, 16, true, 5},
        {1, 0, 0, 8, 8, true, 4},
        {1, 400, 225, 400, 225, true, 1},
        {1, 400, 225, 401, 226, true, 1},
        {1, 400, 225, 801, 451, true, 1},
        {1, 400, 225, 1602, 902, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("window " + std::to_string(c.windowWidth) + "x" +
                     std::to_string(c.windowHeight) + ", video " + std::to_string(c.videoWidth) +
                     "x" + std::to_string(c.videoHeight) + ", switch " +
                     std::to_string(c.antiAlias));
        TestRender render;
        EXPECT_EQ(render.AntiAliasEnable(c.antiAlias), 0);
        render.setWindowSize(c.windowWidth, c.windowHeight);
        EXPECT_EQ(render.NeedAntiAlias(), c.needAntiAlias);
        EXPECT_EQ(render.GetMipLevels(c.videoWidth, c.videoHeight), c.levels);
    }
}

class D3D11Frames : public ::testing::Test {
protected:
    void SetUp() override {
        window.reset(new TestWindow(400, 225));
        ASSERT_EQ(render.AddWindow(window->hwnd()), 0);
        render.SetCallback(probeCallback, probeValue(&probe));
    }
    int draw(const Frame& frame, const RECT* source = nullptr) {
        YUVFrameInfo info = frame.info();
        probe.reset();
        return render.Render(&info, source);
    }
    std::unique_ptr<TestWindow> window;
    TestRender render;
    Probe probe;
};

TEST_F(D3D11Frames, TexturesAreBuiltForVideoSizeAndMipCount) {
    if (!DesktopIsFullHd())
        GTEST_SKIP() << "mip counts here are for a 1920x1080 desktop";
    struct Step {
        int antiAlias;
        int width, height;
        UINT levels, bindFlags, miscFlags;
    } steps[] = {
        {0, 721, 481, 1, D3D11_BIND_SHADER_RESOURCE, 0},
        {1, 1920, 1080, 3, D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET,
         D3D11_RESOURCE_MISC_GENERATE_MIPS},
        {0, 1920, 1080, 1, D3D11_BIND_SHADER_RESOURCE, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) + " aa " +
                     std::to_string(s.antiAlias));
        render.AntiAliasEnable(s.antiAlias);
        Frame frame(solidPattern(kWhite), s.width, s.height);
        ASSERT_EQ(draw(frame), 1);
        EXPECT_EQ(render.mipLevels(), static_cast<int>(s.levels));
        for (int p = 0; p < 3; ++p) {
            D3D11_TEXTURE2D_DESC desc = render.textureDesc(p);
            EXPECT_EQ(desc.Width, p == 0 ? UINT(s.width) : UINT(s.width) >> 1);
            EXPECT_EQ(desc.Height, p == 0 ? UINT(s.height) : UINT(s.height) >> 1);
            EXPECT_EQ(desc.MipLevels, s.levels);
            EXPECT_EQ(desc.Format, DXGI_FORMAT_R8_UNORM);
            EXPECT_EQ(desc.BindFlags, s.bindFlags);
            EXPECT_EQ(desc.MiscFlags, s.miscFlags);
        }
        ASSERT_EQ(probe.calls, 1);
        ASSERT_FALSE(probe.samples.empty());
        for (const Sample& sample : probe.samples)
            ASSERT_TRUE(coloursClose(sample.colour, expectedColour(kWhite), 3));
    }
}

TEST_F(D3D11Frames, FailedSwapChainRebuildIsTriedAgain) {
    Frame frame(gridPattern(2, 2), 64, 64);
    ASSERT_EQ(draw(frame), 1);

    // Without a device every rebuild fails: the resize releases the old
    // swap chain and view, and nothing is cleared, drawn or presented.
    Microsoft::WRL::ComPtr<ID3D11Device> device = render.takeDevice();
    window->resizeClient(320, 180);
    std::size_t mark = DebugLog::mark();
    EXPECT_EQ(draw(frame), -1);
    EXPECT_FALSE(render.hasSwapChain());
    // No size change any more, yet the next frame tries again.
    EXPECT_EQ(draw(frame), -1);
    EXPECT_EQ(probe.calls, 0);
    EXPECT_EQ(DebugLog::count("SwapchainInit Failed in Windows size Changed.\n", mark), 2);
    EXPECT_EQ(DebugLog::count("Window Size Changed!", mark), 1);

    // Once the rebuild can succeed, the frame is drawn at the new size.
    render.giveDevice(device);
    EXPECT_EQ(draw(frame), 1);
    EXPECT_TRUE(render.hasSwapChain());
    EXPECT_EQ(probe.calls, 1);
    EXPECT_EQ(probe.dcWidth, 320);
    EXPECT_EQ(probe.dcHeight, 180);
    PictureCheck check = checkPicture(probe, frame, wholeFrame(frame));
    EXPECT_GT(check.checked, 8);
    EXPECT_EQ(check.wrong, 0) << check.firstWrong;

    // A swap chain left without its view (a failure at the view) is
    // rebuilt too.
    render.dropRenderTargetView();
    EXPECT_EQ(draw(frame), 1);
    EXPECT_TRUE(render.hasSwapChain());
    EXPECT_EQ(probe.calls, 1);
}

TEST_F(D3D11Frames, MissingVertexBufferIsRebuiltByTheNextFrame) {
    Frame frame(gridPattern(4, 4), 1280, 720);
    RECT quarter = {0, 0, 640, 360};
    struct Step {
        const char* name;
        const RECT* source;
    } steps[] = {{"rectangle", &quarter}, {"whole frame", nullptr}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        ASSERT_EQ(draw(frame, s.source), 1);
        // As a failed rebuild leaves it: the last picture's state, no buffer.
        render.dropVertexBuffer();
        EXPECT_EQ(draw(frame, s.source), 1);
        EXPECT_TRUE(render.hasVertexBuffer());
        Source want = s.source ? Source{0, 0, 640, 360} : wholeFrame(frame);
        PictureCheck check = checkPicture(probe, frame, want);
        EXPECT_GT(check.checked, 8);
        EXPECT_EQ(check.wrong, 0) << check.firstWrong;
    }
}

} // namespace

int main(int argc, char** argv) {
    // A crash must not take the last lines with it.
    setvbuf(stdout, nullptr, _IONBF, 0);
    DebugLog::install();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
