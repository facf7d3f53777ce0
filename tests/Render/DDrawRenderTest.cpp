// The DirectDraw back end on stand-in DirectDraw objects: what it asks the
// driver for, how it falls back between formats, recovers lost surfaces and
// keeps its surfaces in step with the frame size, the window and the
// callback, and what it releases.
#include <gtest/gtest.h>

#include <thread>

#include "DDrawFakes.h"
#include "DDrawRender.h"
#include "RenderHost.h"

using namespace DDrawFakes;
using RenderHost::DebugLog;
using RenderHost::Frame;
using RenderHost::TestWindow;
using RenderHost::Yuv;
using RenderHost::pumpMessages;
using RenderHost::solidPattern;

// The back end with its creation steps and fields within a test's reach.
class TestableDDraw : public CDDrawRender {
public:
    // AddWindow's steps on a DirectDraw object the test supplies.
    bool attach(IDirectDraw7* directDraw, HWND hWnd) {
        // The back end gives back its DirectDraw reference in Close or in its destructor, so it
        // must own one here. The test's own reference stays, which is why the tests expect
        // dd.refs() to be 1 once the back end is done.
        directDraw->AddRef();
        m_pDirectDraw = directDraw;
        // On failure m_pDirectDraw stays set along with whatever was already made, and Close or
        // the destructor releases them. A test may therefore drop the object straight after a
        // false result.
        return InitSurfaces(hWnd);
    }
    using CDDrawRender::CreateCallbackSurface;
    using CDDrawRender::CreateOffscreenSurface;
    // These accessors hand out the back end's pointers without adding a reference, so a test must
    // not release what it gets from them.
    IDirectDrawSurface7* primary() const { return m_pPrimary; }
    IDirectDrawSurface7* offscreen() const { return m_pOffscreen; }
    IDirectDrawSurface7* callbackSurface() const { return m_pCallbackSurface; }
    IDirectDraw7* directDraw() const { return m_pDirectDraw; }
    HWND window() const { return m_hWnd; }
    ColorConvertFunc converter() const { return m_colorConvert; }
    int width() const { return m_nWidth; }
    int height() const { return m_nHeight; }
    int option() const { return m_nOption; }
    RECT dest() const { return m_rcDest; }
    RenderCallback callback() const { return m_pCallback; }
    unsigned int userData() const { return m_pUserData; }
};

namespace {

// Three different values, so a swapped plane or a wrong byte order inside a pixel pair shows up
// when the surface memory is compared.
const Yuv kColour = {81, 90, 240};

bool sameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string rectText(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// The window's client area in screen coordinates, worked out independently of the back end.
// GetClientRect gives left and top as 0, so right and bottom are the width and height: a 200 x 150
// client area whose corner is at (90, 70) gives {90, 70, 290, 220}.
RECT screenRect(HWND hwnd) {
    RECT client = {0, 0, 0, 0};
    GetClientRect(hwnd, &client);
    POINT origin = {0, 0};
    ClientToScreen(hwnd, &origin);
    RECT r = {origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    return r;
}

// Zeroing the whole structure matters because EXPECT_DESC compares it byte for byte: a field the
// back end leaves at zero must be zero here as well.
DDSURFACEDESC2 blankDesc() {
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof(desc));
    // A literal rather than sizeof, so the comparison fails if the back end passes another size.
    desc.dwSize = 124;
    return desc;
}

DDPIXELFORMAT fourCCFormat(char a, char b, char c, char d) {
    DDPIXELFORMAT format;
    std::memset(&format, 0, sizeof(format));
    format.dwSize = 32;
    format.dwFlags = DDPF_FOURCC;
    format.dwFourCC = MAKEFOURCC(a, b, c, d);
    return format;
}

// The expected request for a surface in video memory. DirectDraw reads just the fields that
// dwFlags names, so the flags here must match the fields filled in below.
DDSURFACEDESC2 videoDesc(int width, int height, const DDPIXELFORMAT& format) {
    DDSURFACEDESC2 desc = blankDesc();
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
    desc.dwWidth = width;
    desc.dwHeight = height;
    desc.ddpfPixelFormat = format;
    return desc;
}

// The expected callback surface: 32 bits a pixel, with red in bits 16 to 23, green in 8 to 15 and
// blue in 0 to 7. dwFourCC stays 0, since the format is described by its masks.
DDSURFACEDESC2 pictureDesc(int width, int height) {
    DDPIXELFORMAT format;
    std::memset(&format, 0, sizeof(format));
    format.dwSize = 32;
    format.dwFlags = DDPF_RGB;
    format.dwRGBBitCount = 32;
    format.dwRBitMask = 0x00FF0000;
    format.dwGBitMask = 0x0000FF00;
    format.dwBBitMask = 0x000000FF;
    return videoDesc(width, height, format);
}

// Takes the address of both arguments, so each must be a variable or an element and not a
// function's result; hence the named descriptions in the tests. A mismatch in any byte fails,
// including fields that dwFlags does not mention.
#define EXPECT_DESC(actual, expected) \
    EXPECT_EQ(0, std::memcmp(&(actual), &(expected), sizeof(DDSURFACEDESC2)))

// Counts calls and remembers the last one.
struct CallbackProbe {
    int calls = 0;
    HWND hwnd = nullptr;
    HDC hdc = nullptr;
    unsigned int user = 0;
    // When set, a call also adds "callback" to the log the fake surfaces write to, so its place
    // between their calls can be checked. Left null, calls are merely counted.
    CallLog* log = nullptr;
};
// The render callback is a plain function with an unsigned int for user data, so the probe has to
// be reached through a global. It must be set before a frame is drawn with probeCallback, which
// uses it without a null check.
CallbackProbe* g_probe = nullptr;

int WINAPI probeCallback(HWND hwnd, HDC hdc, unsigned int user) {
    g_probe->calls++;
    g_probe->hwnd = hwnd;
    g_probe->hdc = hdc;
    g_probe->user = user;
    if (g_probe->log)
        g_probe->log->add("callback");
    return 0;
}

int WINAPI otherCallback(HWND, HDC, unsigned int) {
    return 0;
}

// Attaches a back end to a 200 x 150 window and draws a 720 x 576 frame. That frame has the size
// of the surface made at set-up, so drawing it the first time creates no further video surface.
class DDrawRenderTest : public testing::Test {
protected:
    DDrawRenderTest() : window(200, 150), frame(solidPattern(kColour), 720, 576) {
        probe.log = &dd.log;
        g_probe = &probe;
    }
    // The back end goes first, while the fake driver, the window and the probe it can still reach
    // are alive.
    ~DDrawRenderTest() override {
        render.reset();
        g_probe = nullptr;
    }
    // A fatal failure in SetUp keeps the test body from running, so the tests can use video() and
    // primary() without checking them for null.
    void SetUp() override { ASSERT_TRUE(render->attach(&dd, window.hwnd())); }

    // The frame description is built afresh for each call, so a test that spoils its own
    // YUVFrameInfo does not affect later frames drawn through here.
    int draw(const Frame& f, const RECT* source = nullptr) {
        YUVFrameInfo info = f.info();
        return render->Render(&info, source);
    }
    int draw(const RECT* source = nullptr) { return draw(frame, source); }
    void setProbe() { EXPECT_EQ(render->SetCallback(probeCallback, 0xC0FFEE), 1); }
    // The newest surface of each kind, whether or not the back end still holds it: the fake driver
    // keeps released surfaces, so refs() can be read as 0 afterwards. picture() is null until a
    // callback surface has been made.
    FakeSurface* video() const { return dd.last("video"); }
    FakeSurface* picture() const { return dd.last("picture"); }
    FakeSurface* primary() const { return dd.last("primary"); }

    FakeDirectDraw dd;
    TestWindow window;
    Frame frame;
    CallbackProbe probe;
    // Declared last and therefore destroyed first if it still exists, ahead of the fakes it points
    // to.
    std::unique_ptr<TestableDDraw> render{new TestableDDraw};
};

// ---- Set-up and descriptions ---------------------------------------------------

TEST_F(DDrawRenderTest, AttachAsksForThePrimaryAClipperAndA720x576Surface) {
    // One request for the primary and one for the off-screen surface: the fake takes UYVY at once,
    // so no second format is tried.
    ASSERT_EQ(dd.requests.size(), 2u);
    DDSURFACEDESC2 primaryDesc = blankDesc();
    primaryDesc.dwFlags = DDSD_CAPS;
    primaryDesc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    EXPECT_DESC(dd.requests[0], primaryDesc);
    DDSURFACEDESC2 uyvy = videoDesc(720, 576, fourCCFormat('U', 'Y', 'V', 'Y'));
    EXPECT_DESC(dd.requests[1], uyvy);

    ASSERT_EQ(dd.clippers.size(), 1u);
    EXPECT_EQ(dd.clipperFlags, 0u);
    EXPECT_EQ(dd.clippers[0]->hwnd, window.hwnd());
    EXPECT_EQ(dd.clippers[0]->hwndFlags, 0u);
    EXPECT_EQ(primary()->clipper, dd.clippers[0].get());
    // Only the primary surface holds the clipper.
    EXPECT_EQ(dd.clippers[0]->refs(), 1);

    EXPECT_EQ(render->window(), window.hwnd());
    EXPECT_EQ(render->primary(), primary());
    EXPECT_EQ(render->offscreen(), video());
    EXPECT_EQ(render->callbackSurface(), nullptr);
    EXPECT_EQ(render->converter(), &ConvertI420ToUYVY);
    EXPECT_EQ(render->width(), 720);
    EXPECT_EQ(render->height(), 576);
}

TEST_F(DDrawRenderTest, TheCallbackSurfaceIsRgb32OfTheClientSize) {
    setProbe();
    EXPECT_EQ(draw(), 0);
    ASSERT_NE(picture(), nullptr);
    DDSURFACEDESC2 expected = pictureDesc(200, 150);
    EXPECT_DESC(picture()->created, expected);

    // A window that cannot be measured takes the fallback size.
    IDirectDrawSurface7* surface = nullptr;
    ASSERT_TRUE(render->CreateCallbackSurface(&dd, &surface, 320, 240, nullptr));
    DDSURFACEDESC2 fallback = pictureDesc(320, 240);
    EXPECT_DESC(dd.requests.back(), fallback);
    // This surface was returned through the test's own pointer and is not stored in the back end,
    // so neither Close nor the destructor would release it.
    surface->Release();
}

// One driver's behaviour: accepted lists the formats it takes, tried the formats the back end
// should ask for, in order. The last entry of tried is the one that ends up in use.
struct FormatCase {
    const char* name;
    std::vector<DWORD> accepted;
    std::vector<DWORD> tried;
    ColorConvertFunc converter;
};

const DWORD kUYVY = MAKEFOURCC('U', 'Y', 'V', 'Y');
const DWORD kYUY2 = MAKEFOURCC('Y', 'U', 'Y', '2');
const DWORD kYV12 = MAKEFOURCC('Y', 'V', '1', '2');

// The bytes a solid frame of kColour gives in each layout.
void expectSolidPicture(const FakeSurface& s, DWORD format) {
    // The first, middle and last rows are checked, which catches a fill that stops early as well
    // as one that steps from row to row by the wrong amount.
    for (int row : {0, s.height / 2, s.height - 1}) {
        SCOPED_TRACE(row);
        // Rows begin pitch bytes apart, and the pitch may be larger than the bytes the pixels
        // need, so the width cannot be used to find a row.
        const unsigned char* line = s.memory.data() + static_cast<std::size_t>(row) * s.pitch;
        if (format == kYV12) {
            EXPECT_EQ(line[0], kColour.y);
            EXPECT_EQ(line[s.width - 1], kColour.y);
        } else {
            // In a packed format four bytes hold two pixels that share one U and one V. UYVY
            // stores them as U, Y, V, Y and YUY2 as Y, U, Y, V.
            unsigned char want[4];
            if (format == kUYVY) {
                unsigned char w[4] = {(unsigned char)kColour.u, (unsigned char)kColour.y,
                                      (unsigned char)kColour.v, (unsigned char)kColour.y};
                std::memcpy(want, w, 4);
            } else {
                unsigned char w[4] = {(unsigned char)kColour.y, (unsigned char)kColour.u,
                                      (unsigned char)kColour.y, (unsigned char)kColour.v};
                std::memcpy(want, w, 4);
            }
            EXPECT_EQ(0, std::memcmp(line, want, 4));
            // The last pair of the row: at two bytes a pixel, a width of 720 puts it at byte 1436.
            // This holds for even widths, which is what the callers use; with an odd width the
            // offset would fall in the middle of a pair.
            EXPECT_EQ(0, std::memcmp(line + 2 * s.width - 4, want, 4));
        }
    }
    if (format == kYV12) {
        // V after the luma plane, then U, each at half the pitch.
        std::size_t lumaSize = static_cast<std::size_t>(s.pitch) * s.height;
        const unsigned char* v = s.memory.data() + lumaSize;
        // A chroma plane has half the pitch and half the height, a quarter of the luma plane, so U
        // begins at one and a quarter luma sizes. With a pitch of 96 and a height of 64, luma
        // takes 6144 bytes, V starts at 6144 and U at 7680.
        const unsigned char* u = s.memory.data() + lumaSize * 5 / 4;
        int halfPitch = s.pitch / 2;
        int lastRow = s.height / 2 - 1;
        EXPECT_EQ(v[0], kColour.v);
        // The last sample of the plane. For a pitch and width of 96 and a height of 64 it is 31 *
        // 48 + 47 = 1535, the final byte of a 1536-byte plane.
        EXPECT_EQ(v[static_cast<std::size_t>(lastRow) * halfPitch + s.width / 2 - 1], kColour.v);
        EXPECT_EQ(u[0], kColour.u);
        EXPECT_EQ(u[static_cast<std::size_t>(lastRow) * halfPitch + s.width / 2 - 1], kColour.u);
    }
}

TEST(DDrawFormats, TheFirstFormatTheDriverTakesIsUsed) {
    const FormatCase cases[] = {
        {"all taken", {kUYVY, kYUY2, kYV12}, {kUYVY}, &ConvertI420ToUYVY},
        {"UYVY refused", {kYUY2, kYV12}, {kUYVY, kYUY2}, &ConvertI420ToYUY2},
        {"only YV12", {kYV12}, {kUYVY, kYUY2, kYV12}, &ConvertI420ToYV12},
    };
    TestWindow window(160, 120);
    // 96 x 64 differs from the 720 x 576 surface made at set-up, so drawing this frame forces a
    // second round of format selection.
    Frame frame(solidPattern(kColour), 96, 64);
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDirectDraw dd;
        std::vector<DWORD> accepted = c.accepted;
        dd.accept = [accepted](const DDSURFACEDESC2& desc) {
            // The primary and RGB surfaces are let through whatever the case says, so a refusal
            // here concerns the YUV formats alone.
            if (isPrimary(desc) || isRgb(desc))
                return true;
            for (DWORD f : accepted)
                if (fourCC(desc) == f)
                    return true;
            return false;
        };
        {
            // The inner scope ends the back end before allReleased is asked below. The fake driver
            // is declared outside it, because it has to outlive the back end.
            TestableDDraw render;
            ASSERT_TRUE(render.attach(&dd, window.hwnd()));
            std::vector<DWORD> tried;
            for (const DDSURFACEDESC2& desc : dd.requests)
                if (!isPrimary(desc))
                    tried.push_back(fourCC(desc));
            EXPECT_EQ(tried, c.tried);
            EXPECT_EQ(render.converter(), c.converter);
            EXPECT_EQ(render.offscreen(), dd.last("video"));

            // A frame of another size goes through the same choice, and the
            // surface is filled in that format's layout.
            YUVFrameInfo info = frame.info();
            EXPECT_EQ(render.Render(&info, nullptr), 0);
            ASSERT_EQ(dd.created("video"), 2);
            EXPECT_EQ(fourCC(dd.last("video")->created), c.tried.back());
            EXPECT_EQ(render.converter(), c.converter);
            expectSolidPicture(*dd.last("video"), c.tried.back());
        }
        std::string what;
        EXPECT_TRUE(dd.allReleased(&what)) << what;
    }
}

TEST(DDrawFormats, NoFormatTakenFailsTheSetUpAndCloseReleasesWhatWasMade) {
    TestWindow window(160, 120);
    FakeDirectDraw dd;
    dd.accept = [](const DDSURFACEDESC2& desc) { return isPrimary(desc); };
    {
        TestableDDraw render;
        EXPECT_FALSE(render.attach(&dd, window.hwnd()));
        // The primary plus one request for each of UYVY, YUY2 and YV12, all three refused.
        EXPECT_EQ(dd.requests.size(), 4u);
        EXPECT_EQ(render.offscreen(), nullptr);
        EXPECT_EQ(render.converter(), nullptr);
        // The window is stored only once everything exists.
        EXPECT_EQ(render.window(), nullptr);
        // Close has to cope with a set-up that stopped half way: the primary and the DirectDraw
        // reference exist, the off-screen surface does not.
        EXPECT_EQ(render.Close(), 0);
        EXPECT_EQ(render.primary(), nullptr);
        EXPECT_EQ(render.directDraw(), nullptr);
    }
    std::string what;
    EXPECT_TRUE(dd.allReleased(&what)) << what;
    // The reference taken in attach was given back exactly once, although both Close and the
    // destructor have run.
    EXPECT_EQ(dd.refs(), 1);
}

// The results of the three clipper steps. One of them fails in each case, so the set-up is stopped
// at a different point every time.
struct ClipperCase {
    const char* name;
    HRESULT create, setHWnd, setClipper;
};

TEST(DDrawClipper, AFailedClipperStepFailsTheSetUpAndLeaksNothing) {
    const ClipperCase cases[] = {
        {"CreateClipper", DDERR_OUTOFMEMORY, DD_OK, DD_OK},
        {"SetHWnd", DD_OK, DDERR_INVALIDPARAMS, DD_OK},
        {"SetClipper", DD_OK, DD_OK, DDERR_INVALIDOBJECT},
    };
    TestWindow window(160, 120);
    for (const ClipperCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDirectDraw dd;
        dd.createClipperResults.push_back(c.create);
        // The clipper and the surfaces do not exist yet, so their results are queued through hooks
        // that run as the fake driver makes them.
        dd.clipperHook = [&c](FakeClipper& clipper) { clipper.setHWndResults.push_back(c.setHWnd); };
        dd.surfaceHook = [&c](FakeSurface& surface) { surface.setClipperResults.push_back(c.setClipper); };
        {
            TestableDDraw render;
            EXPECT_FALSE(render.attach(&dd, window.hwnd()));
            // Stopped at the clipper: no off-screen surface was asked for.
            EXPECT_EQ(dd.created("video"), 0);
            EXPECT_EQ(render.offscreen(), nullptr);
            // Its own reference to the clipper is given back at once.
            for (const auto& clipper : dd.clippers)
                EXPECT_EQ(clipper->refs(), 0);
        }
        std::string what;
        EXPECT_TRUE(dd.allReleased(&what)) << what;
        EXPECT_EQ(dd.refs(), 1);
    }
}

// ---- Drawing -------------------------------------------------------------------

TEST_F(DDrawRenderTest, AFrameIsLockedConvertedAndBlittedToTheWindow) {
    EXPECT_EQ(draw(), 0);
    FakeSurface* v = video();
    // The frame has the set-up size, so the surface is reused. A count of 2 would mean that the
    // first frame had wrongly been taken for a change of size.
    EXPECT_EQ(dd.created("video"), 1);   // the surface from the set-up
    EXPECT_EQ(v->locks, 1);
    EXPECT_EQ(v->unlocks, 1);
    EXPECT_EQ(v->lockFlags, static_cast<DWORD>(DDLOCK_WAIT));
    // No rectangle means the whole surface is locked, which suits a conversion that writes the
    // full picture; a crop is applied later, by the blit.
    EXPECT_FALSE(v->lockHadRect);
    EXPECT_EQ(v->lockDescSize, 124u);
    expectSolidPicture(*v, kUYVY);

    ASSERT_EQ(primary()->blts.size(), 1u);
    const BltCall& blt = primary()->blts[0];
    ASSERT_TRUE(blt.hasDest);
    EXPECT_TRUE(sameRect(blt.dest, screenRect(window.hwnd()))) << rectText(blt.dest);
    EXPECT_TRUE(sameRect(render->dest(), screenRect(window.hwnd())));
    EXPECT_EQ(blt.source, v);
    EXPECT_FALSE(blt.hasSourceRect);
    EXPECT_EQ(blt.flags, static_cast<DWORD>(DDBLT_ASYNC));
    EXPECT_FALSE(blt.hasFx);
    // DirectDraw does not blit from a surface that is still locked, so the unlock has to come
    // first.
    EXPECT_LT(dd.log.find("video.Unlock"), dd.log.find("primary.Blt"));

    // The source rectangle goes to the blit as given.
    RECT crop = {10, 20, 300, 400};
    EXPECT_EQ(draw(&crop), 0);
    ASSERT_EQ(primary()->blts.size(), 2u);
    EXPECT_TRUE(primary()->blts[1].hasSourceRect);
    EXPECT_TRUE(sameRect(primary()->blts[1].sourceRect, crop));
    // Nothing is created per frame.
    EXPECT_EQ(dd.requests.size(), 2u);
}

TEST_F(DDrawRenderTest, WithACallbackThePictureGoesThroughTheRgbSurface) {
    setProbe();
    RECT crop = {0, 0, 360, 288};
    EXPECT_EQ(draw(&crop), 0);
    FakeSurface* p = picture();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->blts.size(), 1u);
    // No destination means the whole callback surface, which has the window's client size.
    // Cropping and scaling therefore happen in this blit, and the callback paints in window
    // pixels. The final blit then needs no source rectangle; passing the crop again would cut the
    // picture twice.
    EXPECT_FALSE(p->blts[0].hasDest);
    EXPECT_EQ(p->blts[0].source, video());
    EXPECT_TRUE(p->blts[0].hasSourceRect);
    EXPECT_TRUE(sameRect(p->blts[0].sourceRect, crop));
    EXPECT_EQ(p->blts[0].flags, 0u);

    EXPECT_EQ(probe.calls, 1);
    EXPECT_EQ(probe.hwnd, window.hwnd());
    EXPECT_EQ(probe.hdc, p->dc());
    EXPECT_EQ(probe.user, 0xC0FFEEu);
    // GetDC keeps the surface busy until ReleaseDC, so the handle must be given back before the
    // surface can be the source of the final blit.
    ASSERT_EQ(p->releasedDCs.size(), 1u);
    EXPECT_EQ(p->releasedDCs[0], p->dc());

    ASSERT_EQ(primary()->blts.size(), 1u);
    const BltCall& shown = primary()->blts[0];
    EXPECT_EQ(shown.source, p);
    EXPECT_FALSE(shown.hasSourceRect);
    EXPECT_TRUE(sameRect(shown.dest, screenRect(window.hwnd())));
    EXPECT_EQ(shown.flags, static_cast<DWORD>(DDBLT_ASYNC));

    // In this order.
    int at = dd.log.find("video.Unlock");
    // Each search starts at the entry found for the step before, so an earlier call of the same
    // name, such as one from the set-up, does not count.
    for (const char* step : {"picture.Blt", "picture.GetDC", "callback", "picture.ReleaseDC", "primary.Blt"}) {
        int next = dd.log.find(step, at);
        EXPECT_GT(next, at) << step;
        at = next;
    }

    // Made for the callback and made again for the window's first
    // rectangle; the next frames reuse it.
    EXPECT_EQ(dd.created("picture"), 2);
    EXPECT_EQ(dd.last("picture")->refs(), 1);
    // The last two surfaces made are both callback surfaces; this is the earlier one, which must
    // have been let go when the second replaced it.
    EXPECT_EQ(dd.surfaces[dd.surfaces.size() - 2]->refs(), 0);
    EXPECT_EQ(draw(), 0);
    EXPECT_EQ(dd.created("picture"), 2);
    EXPECT_EQ(probe.calls, 2);
}

TEST_F(DDrawRenderTest, ARefusedBlitToTheCallbackSurfaceFailsTheFrame) {
    struct BlitCase {
        const char* what;
        HRESULT hr;
        int result;
        std::size_t shown;   // final blits
        int restores;
    };
    const BlitCase cases[] = {
        {"refused", DDERR_INVALIDRECT, -1, 0, 0},
        {"lost", DDERR_SURFACELOST, -1, 0, 1},
        // Only exactly DD_OK is a picture to paint on; shown all the same.
        {"done with a note", static_cast<HRESULT>(1), 0, 1, 0},
    };
    setProbe();
    // The first frame settles the surfaces. Results queued from here on go to the callback surface
    // that the following frames really use.
    EXPECT_EQ(draw(), 0);
    for (const BlitCase& c : cases) {
        SCOPED_TRACE(c.what);
        const int calls = probe.calls;
        const int getDCs = dd.log.count("picture.GetDC");
        const std::size_t shown = primary()->blts.size();
        const int restores = picture()->restores;
        picture()->bltResults.push_back(c.hr);
        EXPECT_EQ(draw(), c.result);
        EXPECT_EQ(probe.calls, calls);
        EXPECT_EQ(dd.log.count("picture.GetDC"), getDCs);
        EXPECT_EQ(primary()->blts.size(), shown + c.shown);
        // A lost surface is restored, but the frame is not tried again: its result is still -1,
        // and the picture returns with the next frame.
        EXPECT_EQ(picture()->restores, restores + c.restores);

        EXPECT_EQ(draw(), 0);
        EXPECT_EQ(probe.calls, calls + 1);
    }
}

TEST_F(DDrawRenderTest, WithoutADeviceContextTheCallbackIsNotCalled) {
    setProbe();
    EXPECT_EQ(draw(), 0);
    picture()->getDCResults.push_back(DDERR_DCALREADYCREATED);
    EXPECT_EQ(draw(), 0);
    EXPECT_EQ(probe.calls, 1);
    // Released all the same, with the handle GetDC left null.
    ASSERT_EQ(picture()->releasedDCs.size(), 2u);
    EXPECT_EQ(picture()->releasedDCs[1], nullptr);
    EXPECT_EQ(primary()->blts.size(), 2u);
}

TEST_F(DDrawRenderTest, AFailedReleaseDCFailsTheFrameAndFreesTheLock) {
    DebugLog::install();
    setProbe();
    std::size_t mark = DebugLog::mark();
    EXPECT_EQ(draw(), 0);
    picture()->releaseDCResults.push_back(DDERR_NODC);
    EXPECT_EQ(draw(), -1);
    // The callback has already painted by the time ReleaseDC fails, so it counts twice although
    // the second frame never reaches the window.
    EXPECT_EQ(probe.calls, 2);
    EXPECT_EQ(DebugLog::count("ReleaseDC failed!!!\n", mark), 1);
    EXPECT_EQ(DebugLog::count("[Src\\DDrawRender:", mark), 1);
    // Not shown.
    EXPECT_EQ(primary()->blts.size(), 1u);

    // The back end's lock is free again: another thread can take it.
    std::thread other([this] { render->SetCallback(probeCallback, 7); });
    other.join();
    EXPECT_EQ(render->userData(), 7u);
    EXPECT_EQ(draw(), 0);
}

TEST_F(DDrawRenderTest, ClearingTheCallbackDrawsDirectlyAndKeepsTheSurfaceUntilTheWindowChanges) {
    setProbe();
    EXPECT_EQ(draw(), 0);
    FakeSurface* p = picture();
    EXPECT_EQ(render->SetCallback(nullptr, 0), 1);
    EXPECT_EQ(draw(), 0);
    EXPECT_EQ(probe.calls, 1);
    ASSERT_EQ(primary()->blts.size(), 2u);
    EXPECT_EQ(primary()->blts[1].source, video());
    EXPECT_EQ(p->refs(), 1);
    EXPECT_EQ(render->callbackSurface(), p);

    // A move alone: SWP_NOSIZE makes the two zeros for the size count for nothing. The changed
    // screen rectangle is enough for the next frame to drop the callback surface, and with no
    // callback set none is made in its place.
    SetWindowPos(window.hwnd(), nullptr, 90, 70, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    pumpMessages();
    EXPECT_EQ(draw(), 0);
    EXPECT_EQ(p->refs(), 0);
    EXPECT_EQ(render->callbackSurface(), nullptr);
    EXPECT_EQ(dd.last("picture"), p);

    // Set again: the next frame makes a new one.
    setProbe();
    EXPECT_EQ(draw(), 0);
    EXPECT_NE(dd.last("picture"), p);
    EXPECT_EQ(picture()->refs(), 1);
    EXPECT_EQ(probe.calls, 2);
}

// ---- Lost surfaces ---------------------------------------------------------------

struct LostCase {
    // Becomes part of the test's name, so it may hold just letters, digits and underscores, as
    // GoogleTest demands.
    const char* name;
    bool callback;
};

// Lets GoogleTest print the parameter by name instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const LostCase& c) {
    return out << c.name;
}

class DDrawLostTest : public DDrawRenderTest, public testing::WithParamInterface<LostCase> {};

TEST_P(DDrawLostTest, ALostLockRestoresAndLocksOnce_More) {
    if (GetParam().callback)
        setProbe();
    EXPECT_EQ(draw(), 0);
    video()->lockResults = {DDERR_SURFACELOST};
    EXPECT_EQ(draw(), 0);
    // One loss restores every surface the back end holds, not just the one that reported it.
    EXPECT_EQ(primary()->restores, 1);
    EXPECT_EQ(video()->restores, 1);
    if (GetParam().callback) {
        EXPECT_EQ(picture()->restores, 1);
    }
    // One lock for the first frame and two for the second, the lost one and its retry. The lost
    // lock gave nothing to undo, so there are two unlocks.
    EXPECT_EQ(video()->locks, 3);
    EXPECT_EQ(video()->unlocks, 2);
    EXPECT_EQ(primary()->blts.size(), 2u);
    EXPECT_LT(dd.log.find("video.Restore"), dd.log.find("video.Lock", dd.log.find("video.Restore")));

    // Lost twice: the frame fails.
    video()->lockResults = {DDERR_SURFACELOST, DDERR_SURFACELOST};
    EXPECT_EQ(draw(), -1);
    // The restore is made once per frame: the second loss ends the frame instead of starting
    // another round. The locks go from 3 to 5 and nothing is unlocked.
    EXPECT_EQ(video()->restores, 2);
    EXPECT_EQ(video()->locks, 5);
    EXPECT_EQ(video()->unlocks, 2);
    EXPECT_EQ(primary()->blts.size(), 2u);

    // Another failure is not a loss: no restore, no second try.
    video()->lockResults = {DDERR_GENERIC};
    EXPECT_EQ(draw(), -1);
    EXPECT_EQ(video()->restores, 2);
    EXPECT_EQ(video()->locks, 6);

    EXPECT_EQ(draw(), 0);
    EXPECT_EQ(primary()->blts.size(), 3u);
}

TEST_P(DDrawLostTest, ALostFinalBlitRestoresAndDropsTheFrame) {
    if (GetParam().callback)
        setProbe();
    EXPECT_EQ(draw(), 0);
    primary()->bltResults = {DDERR_SURFACELOST};
    EXPECT_EQ(draw(), -1);
    // The fake records refused blits too: these two are the first frame and the lost one. A lost
    // lock is tried again within the frame, a lost final blit is not.
    EXPECT_EQ(primary()->blts.size(), 2u);   // not blitted again
    EXPECT_EQ(primary()->restores, 1);
    EXPECT_EQ(video()->restores, 1);
    if (GetParam().callback) {
        EXPECT_EQ(picture()->restores, 1);
    }

    // Any other failed final blit fails the frame without a restore.
    primary()->bltResults = {DDERR_WASSTILLDRAWING};
    EXPECT_EQ(draw(), -1);
    EXPECT_EQ(primary()->restores, 1);

    EXPECT_EQ(draw(), 0);
    // The first frame, the lost blit, the one that was still drawing, and this frame.
    EXPECT_EQ(primary()->blts.size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Paths, DDrawLostTest,
                         testing::Values(LostCase{"direct", false}, LostCase{"callback", true}),
                         [](const testing::TestParamInfo<LostCase>& info) { return std::string(info.param.name); });

TEST_F(DDrawRenderTest, ALockWithoutMemoryIsUndoneAndFails) {
    // The lock succeeds but hands back a null pointer. Since it did succeed it must be matched by
    // an unlock, or the surface would stay locked for later frames.
    video()->lockGivesNoMemory = true;
    EXPECT_EQ(draw(), -1);
    EXPECT_EQ(video()->locks, 1);
    EXPECT_EQ(video()->unlocks, 1);
    EXPECT_TRUE(primary()->blts.empty());
}

// ---- Frames that do not fit -------------------------------------------------------

TEST_F(DDrawRenderTest, AnInvalidPlaneFailsThatFrameOnly) {
    DebugLog::install();
    setProbe();
    for (int plane = 0; plane < 3; ++plane) {
        SCOPED_TRACE(plane);
        std::size_t mark = DebugLog::mark();
        int locks = video()->locks;
        YUVFrameInfo bad = frame.info();
        // An address that is not null, so it passes the test for missing planes, but cannot be
        // read: the conversion breaks off while the surface is locked.
        bad.pData[plane] = reinterpret_cast<unsigned char*>(static_cast<std::uintptr_t>(0x10));
        int blts = static_cast<int>(primary()->blts.size());
        EXPECT_EQ(render->Render(&bad, nullptr), -1);
        EXPECT_EQ(DebugLog::count("m_colorConvert exception\n", mark), 1);
        // Unlocked once, not shown, the callback not called.
        EXPECT_EQ(video()->locks, locks + 1);
        EXPECT_EQ(video()->unlocks, locks + 1);
        EXPECT_EQ(static_cast<int>(primary()->blts.size()), blts);
        // Each earlier round ended with one good frame, so the count equals the plane number; the
        // spoilt frame adds nothing to it.
        EXPECT_EQ(probe.calls, plane);

        EXPECT_EQ(draw(), 0);
        EXPECT_EQ(probe.calls, plane + 1);
        expectSolidPicture(*video(), kUYVY);
    }
}

TEST_F(DDrawRenderTest, ANewFrameSizeReplacesTheSurfaces) {
    setProbe();
    EXPECT_EQ(draw(), 0);
    FakeSurface* firstVideo = video();
    FakeSurface* firstPicture = picture();
    int pictures = dd.created("picture");
    Frame small(solidPattern(kColour), 320, 240);
    EXPECT_EQ(draw(small), 0);
    EXPECT_EQ(firstVideo->refs(), 0);
    EXPECT_EQ(firstPicture->refs(), 0);
    ASSERT_EQ(dd.created("video"), 2);
    EXPECT_EQ(video()->width, 320);
    EXPECT_EQ(video()->height, 240);
    // The callback surface keeps the window's size.
    EXPECT_EQ(dd.created("picture"), pictures + 1);
    EXPECT_EQ(picture()->width, 200);
    EXPECT_EQ(render->width(), 320);
    EXPECT_EQ(render->height(), 240);
    expectSolidPicture(*video(), kUYVY);

    // The new size was recorded, so a second frame of 320 x 240 asks the driver for nothing.
    std::size_t requests = dd.requests.size();
    EXPECT_EQ(draw(small), 0);
    EXPECT_EQ(dd.requests.size(), requests);
}

// Nothing is released or made for them, and the next frame draws on the
// surfaces as they were.
TEST_F(DDrawRenderTest, FramesWithNothingToDrawOrTooLargeLeaveTheSurfaces) {
    struct BadCase {
        const char* what;
        int nullPlane;   // -1: none
        int width, height;
        // A frame with nothing to draw is skipped with 0, whereas one that is too large is an
        // error, -1.
        int result;
    };
    const BadCase cases[] = {
        {"no Y plane", 0, 720, 576, 0},      {"no U plane", 1, 720, 576, 0},
        {"no V plane", 2, 720, 576, 0},      {"width 0", -1, 0, 576, 0},
        {"height 0", -1, 720, 0, 0},         {"negative width", -1, -720, 576, 0},
        {"negative height", -1, 720, -1, 0}, {"16385 wide", -1, 16385, 576, -1},
        {"16385 high", -1, 720, 16385, -1},
    };
    setProbe();
    EXPECT_EQ(draw(), 0);
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t requests = dd.requests.size();
        const int locks = video()->locks;
        const std::size_t shown = primary()->blts.size();
        YUVFrameInfo bad = frame.info();
        if (c.nullPlane >= 0)
            bad.pData[c.nullPlane] = nullptr;
        bad.nWidth[0] = c.width;
        bad.nHeight[0] = c.height;
        EXPECT_EQ(render->Render(&bad, nullptr), c.result);
        EXPECT_EQ(dd.requests.size(), requests);
        EXPECT_EQ(video()->locks, locks);
        EXPECT_EQ(primary()->blts.size(), shown);
        EXPECT_EQ(render->offscreen(), video());
        EXPECT_EQ(render->callbackSurface(), picture());

        // Overwrites the picture left by the previous frame. Without this the check below would
        // pass even if the good frame had written nothing.
        std::fill(video()->memory.begin(), video()->memory.end(), 0xCD);
        EXPECT_EQ(draw(), 0);
        expectSolidPicture(*video(), kUYVY);
        EXPECT_EQ(primary()->blts.size(), shown + 1);
        EXPECT_EQ(dd.requests.size(), requests);
    }
}

TEST_F(DDrawRenderTest, AFailedNewSurfaceRecordsNoSizeSoTheNextFrameTriesAgain) {
    Frame small(solidPattern(kColour), 320, 240);
    bool refuse = true;
    // The flag is captured by reference, so the test can change the driver's answer later. The
    // test on the width refuses this size in each of the three formats.
    dd.accept = [&refuse](const DDSURFACEDESC2& desc) { return !(refuse && desc.dwWidth == 320); };
    EXPECT_EQ(draw(small), -1);
    EXPECT_EQ(render->offscreen(), nullptr);
    // The old surface is gone, so its size must go too. If 720 x 576 were still recorded, the next
    // frame of that size would seem to fit and would be drawn with no surface.
    EXPECT_EQ(render->width(), 0);
    EXPECT_EQ(render->height(), 0);
    // Frames of the size before the refused one draw again.
    for (int i = 0; i < 2; ++i) {
        // The first round makes a 720 x 576 surface again and the second reuses it, which gives
        // the count of 2 below together with the surface from the set-up.
        EXPECT_EQ(draw(), 0);
        EXPECT_EQ(render->width(), 720);
        expectSolidPicture(*video(), kUYVY);
    }
    EXPECT_EQ(dd.created("video"), 2);
    refuse = false;
    EXPECT_EQ(draw(small), 0);
    EXPECT_EQ(render->width(), 320);
    expectSolidPicture(*video(), kUYVY);
}

TEST_F(DDrawRenderTest, AFailedCallbackSurfaceAtANewSizeLeavesNoSurfaceOfTheWrongSize) {
    setProbe();
    EXPECT_EQ(draw(), 0);
    bool refuse = true;
    dd.accept = [&refuse](const DDSURFACEDESC2& desc) { return !(refuse && isRgb(desc)); };
    Frame big(solidPattern(kColour), 1280, 720);
    EXPECT_EQ(draw(big), -1);
    // The 1280 x 720 surface is not kept, nor any size.
    EXPECT_EQ(render->offscreen(), nullptr);
    // The video surface was made before the callback surface was refused, and is released again.
    // Keeping it with no recorded size would leave the two out of step.
    EXPECT_EQ(video()->refs(), 0);
    EXPECT_EQ(render->width(), 0);

    refuse = false;
    EXPECT_EQ(draw(), 0);
    EXPECT_EQ(render->width(), 720);
    EXPECT_EQ(video()->width, 720);
    expectSolidPicture(*video(), kUYVY);
    EXPECT_EQ(probe.calls, 2);
}

// Packed surfaces hold pixels in pairs: a crop inside the picture is widened
// to the pairs it touches; the planar one and crops outside the picture go
// to the blits as given.
TEST(DDrawCrop, PackedFormatsWidenOddEdgesToWholePairs) {
    struct CropCase {
        const char* what;
        RECT crop;
        RECT packed;
    };
    const CropCase crops[] = {
        {"odd left and right", {3, 2, 61, 40}, {2, 2, 62, 40}},
        {"even edges", {2, 1, 60, 39}, {2, 1, 60, 39}},
        {"the odd width's own right edge", {1, 0, 95, 64}, {0, 0, 95, 64}},
        {"one pixel", {7, 5, 8, 6}, {6, 5, 8, 6}},
        {"past the right edge", {1, 0, 96, 64}, {1, 0, 96, 64}},
        {"left of the picture", {-1, 0, 9, 64}, {-1, 0, 9, 64}},
        {"empty", {5, 0, 5, 64}, {5, 0, 5, 64}},
    };
    const struct {
        DWORD format;
        bool packed;
    } formats[] = {{kUYVY, true}, {kYUY2, true}, {kYV12, false}};
    TestWindow window(160, 120);
    // An odd width, so the last pixel has no partner and the limit on the right edge is put to the
    // test.
    Frame frame(solidPattern(kColour), 95, 64);
    CallbackProbe probe;
    g_probe = &probe;
    for (const auto& f : formats) {
        FakeDirectDraw dd;
        const DWORD format = f.format;
        dd.accept = [format](const DDSURFACEDESC2& desc) {
            return isPrimary(desc) || isRgb(desc) || fourCC(desc) == format;
        };
        TestableDDraw render;
        ASSERT_TRUE(render.attach(&dd, window.hwnd()));
        for (bool callback : {false, true}) {
            render.SetCallback(callback ? probeCallback : nullptr, 0);
            for (const CropCase& c : crops) {
                SCOPED_TRACE(testing::Message() << c.what << (f.packed ? ", packed" : ", planar")
                                                << (callback ? ", callback" : ""));
                YUVFrameInfo info = frame.info();
                render.Render(&info, &c.crop);
                // The crop is used by the first blit after the conversion, which goes to the
                // callback surface when a callback is set and to the primary otherwise.
                FakeSurface* target = dd.last(callback ? "picture" : "primary");
                ASSERT_NE(target, nullptr);
                ASSERT_FALSE(target->blts.empty());
                ASSERT_TRUE(target->blts.back().hasSourceRect);
                const RECT& want = f.packed ? c.packed : c.crop;
                EXPECT_TRUE(sameRect(target->blts.back().sourceRect, want))
                    << rectText(target->blts.back().sourceRect);
            }
        }
    }
    g_probe = nullptr;
}

// ---- The window ------------------------------------------------------------------

TEST_F(DDrawRenderTest, MovingAndResizingTheWindow) {
    for (bool callback : {false, true}) {
        SCOPED_TRACE(callback ? "callback" : "direct");
        if (callback)
            setProbe();
        EXPECT_EQ(draw(), 0);
        int pictures = dd.created("picture");
        struct Step {
            int x, y, width, height;
        } steps[] = {{100, 80, 200, 150}, {100, 80, 320, 200}, {5, 300, 64, 48}};
        for (const Step& s : steps) {
            SCOPED_TRACE(testing::Message() << s.x << "," << s.y << " " << s.width << "x" << s.height);
            SetWindowPos(window.hwnd(), nullptr, s.x, s.y, s.width, s.height, SWP_NOZORDER | SWP_NOACTIVATE);
            pumpMessages();
            std::size_t requests = dd.requests.size();
            FakeSurface* oldPicture = picture();
            EXPECT_EQ(draw(), 0);
            EXPECT_TRUE(sameRect(render->dest(), screenRect(window.hwnd()))) << rectText(render->dest());
            EXPECT_TRUE(sameRect(primary()->blts.back().dest, screenRect(window.hwnd())));
            if (callback) {
                // Rebuilt at the new client size.
                EXPECT_EQ(dd.created("picture"), ++pictures);
                EXPECT_EQ(oldPicture->refs(), 0);
                EXPECT_EQ(picture()->width, s.width);
                EXPECT_EQ(picture()->height, s.height);
                EXPECT_EQ(primary()->blts.back().source, picture());
            } else {
                // Drawing directly, the new rectangle affects just the destination of the blit, so
                // the driver is asked for nothing.
                EXPECT_EQ(dd.requests.size(), requests);
            }
        }
        // Back to a place that differs from the first step, so the round with the callback starts
        // with a real move as well.
        SetWindowPos(window.hwnd(), nullptr, 40, 40, 200, 150, SWP_NOZORDER | SWP_NOACTIVATE);
        pumpMessages();
    }
}

TEST_F(DDrawRenderTest, AFailedCallbackSurfaceAfterAMoveSkipsTheFrame) {
    setProbe();
    EXPECT_EQ(draw(), 0);
    bool refuse = true;
    dd.accept = [&refuse](const DDSURFACEDESC2& desc) { return !(refuse && isRgb(desc)); };
    SetWindowPos(window.hwnd(), nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    pumpMessages();
    int locks = video()->locks;
    // The frame that notices the new rectangle returns 0 although its callback surface could not
    // be made. It stops before the lock, so nothing is converted or shown.
    EXPECT_EQ(draw(), 0);
    EXPECT_EQ(video()->locks, locks);
    EXPECT_EQ(render->callbackSurface(), nullptr);
    EXPECT_EQ(probe.calls, 1);
    // Still refused: now a failure of the frame's own steps.
    EXPECT_EQ(draw(), -1);
    refuse = false;
    // Recovery needs no further change of the window: a missing callback surface is asked for
    // again with each frame.
    EXPECT_EQ(draw(), 0);
    EXPECT_EQ(picture()->width, 300);
    EXPECT_EQ(probe.calls, 2);
}

TEST(DDrawWindow, AMinimisedWindowSkipsTheFrameInWhichItIsSeen) {
    // A window of its own class, with a caption and the usual buttons, is used because this test
    // has to minimise and restore it.
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "DDrawRenderTestCaptioned";
    RegisterClassA(&wc);
    HWND hwnd = CreateWindowExA(0, wc.lpszClassName, "t", WS_OVERLAPPEDWINDOW, 50, 50, 240, 180, nullptr,
                                nullptr, wc.hInstance, nullptr);
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    pumpMessages();
    FakeDirectDraw dd;
    Frame frame(solidPattern(kColour), 720, 576);
    {
        TestableDDraw render;
        ASSERT_TRUE(render.attach(&dd, hwnd));
        YUVFrameInfo info = frame.info();
        EXPECT_EQ(render.Render(&info, nullptr), 0);
        FakeSurface* video = dd.last("video");
        FakeSurface* primary = dd.last("primary");

        ShowWindow(hwnd, SW_MINIMIZE);
        pumpMessages();
        RECT minimised = screenRect(hwnd);
        // Windows parks a minimised window far off at negative coordinates. The test relies on
        // that, so it stops here if the system behaves otherwise.
        ASSERT_LT(minimised.right, 0);
        ASSERT_LT(minimised.bottom, 0);
        EXPECT_EQ(render.Render(&info, nullptr), 0);
        // Still the one lock from the first frame: the skipped frame returned 0 and stored the new
        // rectangle but did not touch the surface.
        EXPECT_EQ(video->locks, 1);
        EXPECT_TRUE(sameRect(render.dest(), minimised));
        // The next frame with the same rectangle is drawn.
        EXPECT_EQ(render.Render(&info, nullptr), 0);
        EXPECT_EQ(video->locks, 2);
        EXPECT_TRUE(sameRect(primary->blts.back().dest, minimised));

        ShowWindow(hwnd, SW_RESTORE);
        pumpMessages();
        EXPECT_EQ(render.Render(&info, nullptr), 0);
        EXPECT_TRUE(sameRect(primary->blts.back().dest, screenRect(hwnd)));
    }
    DestroyWindow(hwnd);
    pumpMessages();
    std::string what;
    EXPECT_TRUE(dd.allReleased(&what)) << what;
}

// ---- The slots ------------------------------------------------------------------

TEST(DDrawSlots, BeforeTheWindowNothingIsDrawn) {
    TestableDDraw render;
    // The size is set before any surface exists; the set-up then asks for an off-screen surface of
    // just this size.
    EXPECT_EQ(render.width(), 720);
    EXPECT_EQ(render.height(), 576);
    EXPECT_EQ(render.directDraw(), nullptr);
    EXPECT_EQ(render.converter(), nullptr);
    EXPECT_EQ(render.option(), 0);
    EXPECT_TRUE(sameRect(render.dest(), RECT{0, 0, 0, 0}));
    Frame frame(solidPattern(kColour), 720, 576);
    YUVFrameInfo info = frame.info();
    EXPECT_EQ(render.Render(&info, nullptr), -1);
    // Without a DirectDraw object even a missing frame gives -1. Once attached, the same call
    // returns 0, so the object is checked before the frame.
    EXPECT_EQ(render.Render(nullptr, nullptr), -1);
    EXPECT_EQ(render.Close(), 0);
    EXPECT_EQ(render.Init(), 0);
}

TEST_F(DDrawRenderTest, TheSmallSlots) {
    EXPECT_EQ(render->Render(nullptr, nullptr), 0);
    EXPECT_EQ(video()->locks, 0);

    EXPECT_EQ(render->SetOption(42), 0);
    EXPECT_EQ(render->option(), 42);

    EXPECT_EQ(render->SetCallback(otherCallback, 5), 1);
    EXPECT_EQ(render->callback(), &otherCallback);
    EXPECT_EQ(render->userData(), 5u);
    EXPECT_EQ(render->SetCallback(nullptr, 0), 1);
    EXPECT_EQ(render->callback(), nullptr);

    std::size_t calls = dd.log.calls.size();
    for (int value : {1, 0, -1}) {
        EXPECT_EQ(render->AntiAliasEnable(value), 0);
    }
    // No value makes the back end call the driver: the log has not grown.
    EXPECT_EQ(dd.log.calls.size(), calls);
    EXPECT_EQ(draw(), 0);
}

TEST_F(DDrawRenderTest, CloseReleasesEachObjectOnceInOrder) {
    setProbe();
    EXPECT_EQ(draw(), 0);
    // Remembers where the log stands, so that what Close releases can be told from the surface
    // replaced during the frame above.
    std::size_t from = dd.log.calls.size();
    EXPECT_EQ(render->Close(), 0);
    std::vector<std::string> released(dd.log.calls.begin() + from, dd.log.calls.end());
    std::vector<std::string> expected = {"picture.Destroyed", "video.Destroyed", "primary.Destroyed"};
    EXPECT_EQ(released, expected);
    EXPECT_EQ(dd.refs(), 1);   // the test's own reference
    EXPECT_EQ(render->directDraw(), nullptr);
    EXPECT_EQ(render->primary(), nullptr);
    EXPECT_EQ(render->offscreen(), nullptr);
    EXPECT_EQ(render->callbackSurface(), nullptr);
    EXPECT_EQ(render->Render(nullptr, nullptr), -1);

    // Again, and the destructor: nothing more.
    EXPECT_EQ(render->Close(), 0);
    render.reset();
    std::string what;
    EXPECT_TRUE(dd.allReleased(&what)) << what;
    EXPECT_EQ(dd.refs(), 1);
}

TEST_F(DDrawRenderTest, TheDestructorReleasesWithoutClose) {
    setProbe();
    EXPECT_EQ(draw(), 0);
    // Callback, video and primary surfaces all exist at this point, so the destructor has the same
    // work to do as Close.
    render.reset();
    std::string what;
    EXPECT_TRUE(dd.allReleased(&what)) << what;
    EXPECT_EQ(dd.refs(), 1);
}

} // namespace
