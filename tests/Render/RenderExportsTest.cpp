// Framix.dll through its exports, as a host drives it: results, the
// composed picture read back on the draw callback's device context, crop,
// 10-bit input, window changes and several handles at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>

#include "RenderHost.h"

using namespace RenderHost;

namespace {

Exports& dll() { return exports(); }

// One open handle on its own window with a probing callback.
class Handle {
public:
    // The window is declared before the handle and so exists when open needs it. A failed open
    // leaves the handle null and sets no callback, so tests assert get() before they draw.
    Handle(int width, int height) : m_window(width, height) {
        m_handle = dll().open(m_window.hwnd());
        if (m_handle)
            dll().setCallback(m_handle, probeCallback, probeValue(&m_probe));
    }
    // The destructor's body runs before the members go, so the handle is closed while its window
    // and the probe its callback writes to are both still alive.
    ~Handle() {
        if (m_handle)
            dll().close(m_handle);
    }
    void* get() const { return m_handle; }
    // Closed elsewhere: not to be closed again.
    void forget() { m_handle = nullptr; }
    TestWindow& window() { return m_window; }
    Probe& probe() { return m_probe; }

    // Draws the descriptor (rewritten in place for 10-bit frames).
    int draw(YUVFrameInfo* info, const RECT* source = nullptr, int reserved = 0) {
        // Resetting first ties the call count and samples to this one draw: a frame that is not
        // drawn leaves calls at 0 instead of showing the previous picture.
        m_probe.reset();
        return dll().renderEx(m_handle, info, source, reserved);
    }
    // Draws a copy of the frame's own descriptor.
    int draw(const Frame& frame, const RECT* source = nullptr, int reserved = 0) {
        // A fresh copy is taken because drawing a 10-bit frame rewrites the descriptor. The frame
        // can then be drawn again from its own planes.
        YUVFrameInfo info = frame.info();
        return draw(&info, source, reserved);
    }

private:
    TestWindow m_window;
    void* m_handle = nullptr;
    Probe m_probe;
};

// The extra arguments go on to checkPicture, such as a wider margin. The minimum of checked
// samples keeps an empty probe from passing with zero wrong ones. A source written as a braced
// list needs parentheses of its own, since the preprocessor would split it at its commas.
#define EXPECT_PICTURE(probe, frame, source, ...)                                            \
    do {                                                                                     \
        PictureCheck check_ = checkPicture((probe), (frame), (source), ##__VA_ARGS__);      \
        EXPECT_GT(check_.checked, 8) << "too few samples away from block edges";            \
        EXPECT_EQ(check_.wrong, 0) << check_.wrong << " of " << check_.checked << " wrong, " \
                                   << check_.firstWrong;                                     \
    } while (0)


// A write past the end of a buffer can leave the picture right, so the heaps themselves are
// checked, whichever of them holds the buffer. The returned count can exceed the array, hence the
// second bound in the loop; a count of zero is a failed query and not a pass.
bool AllHeapsValid() {
    HANDLE heaps[256];
    DWORD count = GetProcessHeaps(256, heaps);
    for (DWORD i = 0; i < count && i < 256; ++i)
        if (!HeapValidate(heaps[i], 0, nullptr))
            return false;
    return count > 0;
}

TEST(RenderExports, NullHandleResults) {
    Frame frame(solidPattern(kWhite), 16, 16);
    YUVFrameInfo info = frame.info();
    RECT source = {0, 0, 8, 8};
    EXPECT_EQ(dll().render(nullptr, &info), -1);
    EXPECT_EQ(dll().renderEx(nullptr, &info, &source, 0), -1);
    EXPECT_EQ(dll().renderEx(nullptr, nullptr, nullptr, 0), -1);
    EXPECT_EQ(dll().close(nullptr), -1);
    // Setting a callback answers 0 for a null handle, and 0 again when it succeeds on an open one,
    // so this result cannot tell the two apart; the other calls here give -1.
    EXPECT_EQ(dll().setCallback(nullptr, probeCallback, 7), 0);
    EXPECT_EQ(dll().antiAlias(nullptr, 1), -1);

    // Counting from the mark leaves out what earlier tests logged. A null window must be reported
    // exactly once by each of the two messages, and must yield no handle.
    std::size_t mark = DebugLog::mark();
    EXPECT_EQ(dll().open(nullptr), nullptr);
    EXPECT_EQ(DebugLog::count("m_hWnd is NULL in Create.\n", mark), 1);
    EXPECT_EQ(DebugLog::count("CD3D11Render AddWindow failed.\n", mark), 1);
}

// The bit depths 0 and 16 are there on purpose: the samples behind them are plain bytes, and a
// test for "more than 8" or "not 8" would convert them by mistake.
TEST(RenderExports, SolidColoursFillTheWindow) {
    struct Case {
        const char* name;
        Yuv colour;
        int bitDepth;   // anything but 10 is 8-bit samples
    } cases[] = {{"black", kBlack, 8}, {"white", kWhite, 8}, {"red", kRed, 8},
                 {"green", kGreen, 0}, {"blue", kBlue, 16}};
    Handle h(160, 120);
    ASSERT_NE(h.get(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frame frame(solidPattern(c.colour), 64, 48);
        YUVFrameInfo info = frame.info();
        info.nBitDepth = c.bitDepth;
        EXPECT_EQ(h.draw(&info), 1);
        // Only 10-bit descriptors are rewritten, so even an odd depth has to come back as it was
        // given.
        EXPECT_EQ(info.nBitDepth, c.bitDepth);
        ASSERT_EQ(h.probe().calls, 1);
        EXPECT_EQ(h.probe().dcWidth, 160);
        EXPECT_EQ(h.probe().dcHeight, 120);
        // Every sample, the window's edges included.
        COLORREF want = expectedColour(c.colour);
        // The loop below proves nothing over a handful of samples, so a well filled probe is
        // required first.
        EXPECT_GE(h.probe().samples.size(), 300u);
        // One colour has no block edges, so no margin is left out and the outermost samples must
        // match as well.
        for (const Sample& s : h.probe().samples)
            ASSERT_TRUE(coloursClose(s.colour, want, 3))
                << "at (" << s.x << "," << s.y << ") " << colourText(s.colour) << " want "
                << colourText(want);
    }
}

TEST(RenderExports, QuadrantsShowWhereTheyBelong) {
    Frame frame(quadrantPattern(), 64, 64);
    Handle h(200, 150);
    ASSERT_NE(h.get(), nullptr);
    EXPECT_EQ(h.draw(frame), 1);
    // This check relies on the helper's own mapping from window to frame. The corners below are
    // written out by hand, so a flip or swap that the mapping shared with the renderer would still
    // be noticed.
    EXPECT_PICTURE(h.probe(), frame, wholeFrame(frame));
    // Texture top-left at window top-left, and so on round the window.
    struct Corner {
        // In a 200x150 window the quadrants meet at (100,75). The points lie 20 pixels in from the
        // sides and 15 from the top and bottom, for instance 180 = 200 - 20 and 135 = 150 - 15,
        // well away from the blended seams.
        int x, y;
        Yuv colour;
    } corners[] = {{20, 15, kRed}, {180, 15, kGreen}, {20, 135, kBlue}, {180, 135, kWhite}};
    for (const Corner& c : corners)
        EXPECT_TRUE(coloursClose(colourNear(h.probe(), c.x, c.y), expectedColour(c.colour), 3))
            << "near (" << c.x << "," << c.y << ") "
            << colourText(colourNear(h.probe(), c.x, c.y));
}

// One handle serves all cases, so each rectangle has to replace the one before it, and the last
// case returns to an earlier one. A right edge smaller than the left, or a bottom smaller than the
// top, mirrors the picture. With the range -640 to 640 the window's left half shows columns 640 to
// 1280.
TEST(RenderExports, SourceRectangleSelectsItsPart) {
    struct Case {
        const char* name;
        bool whole;
        RECT rect;
        int reserved;   // never read
    } cases[] = {
        {"whole frame", true, {0, 0, 0, 0}, 0},
        {"top-left quarter", false, {0, 0, 640, 360}, 0},
        {"bottom-right quarter", false, {640, 360, 1280, 720}, 77},
        {"mirrored left-right", false, {640, 0, 0, 360}, -1},
        {"mirrored top-bottom", false, {0, 720, 1280, 0}, 0},
        {"beyond the frame wraps", false, {-640, 0, 640, 720}, 0},
        {"top-left quarter again", false, {0, 0, 640, 360}, 0},
    };
    Frame frame(gridPattern(4, 4), 1280, 720);
    Handle h(320, 180);
    ASSERT_NE(h.get(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole frame is asked for with a null rectangle. The zeros stored in that case are
        // only filler and never reach the renderer.
        EXPECT_EQ(h.draw(frame, c.whole ? nullptr : &c.rect, c.reserved), 1);
        Source source = c.whole ? wholeFrame(frame)
                                : Source{double(c.rect.left), double(c.rect.top),
                                         double(c.rect.right), double(c.rect.bottom)};
        EXPECT_PICTURE(h.probe(), frame, source);
    }
}

TEST(RenderExports, RectangleFollowsTheVideoSize) {
    // The same rectangle over a new video size selects the same pixels of
    // the new picture, here all of it.
    Frame large(gridPattern(4, 4), 1280, 720);
    Frame small(gridPattern(4, 4), 640, 360);
    // The rectangle is in video pixels: 640x360 is half of 1280 and of 720, but all of the small
    // frame. Texture coordinates kept from the first draw would end at 0.5 and show only the
    // top-left quarter of the small picture. The third draw checks the way back to the larger
    // size.
    RECT quarter = {0, 0, 640, 360};
    Handle h(320, 180);
    ASSERT_NE(h.get(), nullptr);
    EXPECT_EQ(h.draw(large, &quarter), 1);
    EXPECT_PICTURE(h.probe(), large, (Source{0, 0, 640, 360}));
    EXPECT_EQ(h.draw(small, &quarter), 1);
    EXPECT_PICTURE(h.probe(), small, wholeFrame(small));
    EXPECT_EQ(h.draw(large, &quarter), 1);
    EXPECT_PICTURE(h.probe(), large, (Source{0, 0, 640, 360}));
}

// Reads the rewritten descriptor's planes: they must be the 8-bit twin's.
void ExpectEightBitCopy(const YUVFrameInfo& info, const Frame& twin) {
    EXPECT_EQ(info.nBitDepth, 8);
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        // The copy carries no row padding, whatever extra stride the 10-bit source had, and its
        // stride now counts single bytes.
        EXPECT_EQ(info.nStride[p], info.nWidth[p]);
        EXPECT_EQ(info.nWidth[p], twin.original().nWidth[p]);
        EXPECT_EQ(info.nHeight[p], twin.original().nHeight[p]);
        ASSERT_NE(info.pData[p], nullptr);
        // With stride equal to width the plane is one unbroken run of bytes, so a single
        // comparison covers all its rows.
        const std::vector<unsigned char>& want = twin.eightBit(p);
        EXPECT_EQ(std::memcmp(info.pData[p], want.data(), want.size()), 0);
    }
    // Packed plane after plane.
    EXPECT_EQ(info.pData[1], info.pData[0] + info.nWidth[0] * info.nHeight[0]);
    EXPECT_EQ(info.pData[2], info.pData[1] + info.nWidth[1] * info.nHeight[1]);
}

TEST(RenderExports, TenBitFramesLookLikeTheirEightBitTwins) {
    struct Case {
        // The extra stride makes source rows longer than their samples, which goes wrong if rows
        // are read back to back. 130x66 halves to 65x33, odd in both directions.
        int width, height, extraStride;
    } cases[] = {{64, 48, 0}, {64, 48, 6}, {1280, 720, 64}, {130, 66, 2}};
    Handle h(256, 144);
    ASSERT_NE(h.get(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " +" +
                     std::to_string(c.extraStride));
        Frame eight(gridPattern(2, 2), c.width, c.height, 8);
        Frame ten(gridPattern(2, 2), c.width, c.height, 10, c.extraStride);
        ASSERT_EQ(h.draw(eight), 1);
        // Copied out because the next draw resets the probe.
        std::vector<Sample> eightSamples = h.probe().samples;

        // The descriptor is passed directly, not through the overload that draws a private copy,
        // because the rewritten fields are what is examined next.
        YUVFrameInfo info = ten.info();
        ASSERT_EQ(h.draw(&info), 1);
        ExpectEightBitCopy(info, eight);
        // The converted samples must live in a buffer of the renderer's: the caller's 10-bit plane
        // is not converted in place.
        EXPECT_NE(info.pData[0], ten.original().pData[0]);
        // Equal counts are asserted before the loop, which indexes both lists with the same
        // number.
        ASSERT_EQ(h.probe().samples.size(), eightSamples.size());
        for (std::size_t i = 0; i < eightSamples.size(); ++i)
            ASSERT_TRUE(coloursClose(h.probe().samples[i].colour, eightSamples[i].colour, 1))
                << "sample " << i;
        EXPECT_PICTURE(h.probe(), eight, wholeFrame(eight));
    }
}

// The order of frames matters. The 8-bit frame brings the larger size first, so the size no longer
// changes when the large 10-bit frame comes. A copy buffer enlarged only on a size change would
// still be the small one: 4096 bytes of luma where 65536 are needed.
TEST(RenderExports, TenBitCopyGrowsWhenAFrameNeedsMore) {
    Handle h(128, 128);
    ASSERT_NE(h.get(), nullptr);
    // A small 10-bit frame, then an 8-bit frame of a larger size (textures
    // rebuilt for it), then a 10-bit frame of that larger size.
    Frame small(gridPattern(2, 2), 64, 64, 10);
    Frame largeEight(gridPattern(2, 2), 256, 256, 8);
    Frame largeTen(gridPattern(2, 2), 256, 256, 10);
    YUVFrameInfo info = small.info();
    ASSERT_EQ(h.draw(&info), 1);
    ASSERT_EQ(h.draw(largeEight), 1);
    // The first draw left this descriptor pointing at 8-bit data, so it is filled anew from the
    // large frame.
    info = largeTen.info();
    ASSERT_EQ(h.draw(&info), 1);
    ExpectEightBitCopy(info, largeEight);
    EXPECT_PICTURE(h.probe(), largeEight, wholeFrame(largeEight));
    EXPECT_TRUE(AllHeapsValid());

    // Chroma planes larger than half the luma at an unchanged luma size.
    const int chroma = 160;
    // Half of 256 is 128, so ordinary chroma planes take 2 x 16384 bytes, while two of 160x160
    // take 2 x 25600. The copy needs 18432 bytes more although the luma size is the same, so luma
    // alone cannot decide how large it must be.
    std::vector<unsigned short> words[3];
    YUVFrameInfo wide = largeTen.info();
    for (int p = 1; p < 3; ++p) {
        // A 10-bit sample holds the 8-bit value times four: 90 becomes 360 and 240 becomes 960,
        // and dropping the two low bits gives them back.
        words[p].assign(chroma * chroma, static_cast<unsigned short>((p == 1 ? 90 : 240) << 2));
        wide.pData[p] = reinterpret_cast<unsigned char*>(words[p].data());
        // The stride counts bytes and the width counts samples, and a 10-bit sample takes two
        // bytes.
        wide.nStride[p] = chroma * 2;
        wide.nWidth[p] = chroma;
        wide.nHeight[p] = chroma;
    }
    ASSERT_EQ(h.draw(&wide), 1);
    EXPECT_EQ(wide.nBitDepth, 8);
    EXPECT_EQ(wide.pData[2], wide.pData[1] + chroma * chroma);
    // The last byte of each chroma plane shows that the conversion ran to the end; different
    // values for U and V reveal planes that overlap or change places.
    EXPECT_EQ(wide.pData[2][chroma * chroma - 1], 240);
    EXPECT_EQ(wide.pData[1][chroma * chroma - 1], 90);
    EXPECT_TRUE(AllHeapsValid());
}

TEST(RenderExports, CallbackRunsOncePerDrawnFrame) {
    Frame frame(solidPattern(kWhite), 32, 32);
    Handle h(64, 64);
    ASSERT_NE(h.get(), nullptr);
    Probe& probe = h.probe();
    int calls = 0;
    for (int i = 0; i < 5; ++i) {
        YUVFrameInfo info = frame.info();
        // Goes to the export directly and clears only the call counter, so the window, user value
        // and device context are checked for one frame at a time.
        EXPECT_EQ(dll().render(h.get(), &info), 1);
        calls += probe.calls;
        EXPECT_EQ(probe.hwnd, h.window().hwnd());
        EXPECT_EQ(probe.userValue, probeValue(&probe));
        EXPECT_TRUE(probe.hadDC);
        probe.calls = 0;
    }
    EXPECT_EQ(calls, 5);

    // A null frame draws nothing and is still a success.
    EXPECT_EQ(h.draw(nullptr), 1);
    EXPECT_EQ(probe.calls, 0);

    // Without a callback the frame is drawn all the same.
    EXPECT_EQ(dll().setCallback(h.get(), nullptr, 0), 0);
    // The result is the same 1 as with a callback, so only the untouched probe shows that nothing
    // was called.
    EXPECT_EQ(h.draw(frame), 1);
    EXPECT_EQ(probe.calls, 0);

    // A new user value comes with the next frame.
    Probe other;
    // The handle had no callback at this point; the old probe must stay silent while the new one
    // gets the frame.
    EXPECT_EQ(dll().setCallback(h.get(), probeCallback, probeValue(&other)), 0);
    EXPECT_EQ(h.draw(frame), 1);
    EXPECT_EQ(probe.calls, 0);
    EXPECT_EQ(other.calls, 1);
    EXPECT_EQ(other.userValue, probeValue(&other));
}

// A call made from inside the callback must not wait for the shared
// context lock that the drawing thread holds there: the frame would never
// end. The frame finishes (render 1) whatever the call's result.
const DWORD kCallbackBound = 1000;

// Each case makes one call from inside the callback of a frame being drawn, then draws with both
// handles again. The expected 0 has several meanings: render did not draw, open gave no handle,
// close left the handle open. For anti-aliasing and callbacks 0 is also the usual result of
// success, so there the time bound and the later frames carry the proof.
TEST(RenderExports, CallsFromInsideTheCallbackNeverWait) {
    Frame frame(quadrantPattern(), 64, 64);
    struct Case {
        const char* name;
        int want;
        // self: the handle whose callback runs; other: another open one.
        std::function<int(Handle& self, Handle& other)> call;
        bool otherClosed;
        bool selfCallbackCleared;
    } cases[] = {
        {"renders another handle", 0,
         [&](Handle&, Handle& other) {
             YUVFrameInfo info = frame.info();
             return dll().render(other.get(), &info);
         },
         false, false},
        {"renders its own handle", 0,
         [&](Handle& self, Handle&) {
             YUVFrameInfo info = frame.info();
             return dll().renderEx(self.get(), &info, nullptr, 0);
         },
         false, false},
        {"opens a handle", 0,
         [&](Handle& self, Handle&) {
             // An unexpected handle is closed again before 1 is reported, so a failing case does
             // not leave it behind.
             void* opened = dll().open(self.window().hwnd());
             if (opened)
                 dll().close(opened);
             return opened ? 1 : 0;
         },
         false, false},
        {"switches its own anti-aliasing", 0,
         [](Handle& self, Handle&) { return dll().antiAlias(self.get(), 1); }, false, false},
        {"switches another's anti-aliasing", 0,
         [](Handle&, Handle& other) { return dll().antiAlias(other.get(), 1); }, false, false},
        {"clears its own callback", 0,
         [](Handle& self, Handle&) { return dll().setCallback(self.get(), nullptr, 0); }, false,
         true},
        {"sets another's callback", 0,
         [](Handle&, Handle& other) {
             return dll().setCallback(other.get(), probeCallback, probeValue(&other.probe()));
         },
         false, false},
        {"closes another handle", 1, [](Handle&, Handle& other) { return dll().close(other.get()); },
         true, false},
        // The frame is still being drawn: the handle stays open.
        {"closes its own handle", 0, [](Handle& self, Handle&) { return dll().close(self.get()); },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new pair for each case keeps a closed handle or a cleared callback from affecting the
        // next one.
        std::unique_ptr<Handle> self(new Handle(96, 96));
        std::unique_ptr<Handle> other(new Handle(80, 64));
        ASSERT_NE(self->get(), nullptr);
        ASSERT_NE(other->get(), nullptr);
        Reentry reentry;
        reentry.call = [&] { return c.call(*self, *other); };
        dll().setCallback(self->get(), reentryCallback, reentryValue(&reentry));
        // No call here is expected to return -2, so the value stays recognisable if render never
        // came back with a result.
        int drawn = -2;
        // A call that waited for the lock held by its own frame would hang the whole program; the
        // bound turns that into a named failure.
        runBounded(kCallbackBound, c.name, [&] {
            YUVFrameInfo info = frame.info();
            drawn = dll().render(self->get(), &info);
        });
        EXPECT_EQ(drawn, 1);
        EXPECT_EQ(reentry.calls, 1);
        EXPECT_EQ(reentry.result, c.want);

        // Both handles go on drawing.
        if (!c.selfCallbackCleared) {
            // The handle still points at the local reentry object and would repeat the call on the
            // next frame, so the probe is put back first. Where the call cleared the callback
            // nothing is restored, and the zero calls below show that the clearing lasted.
            EXPECT_EQ(dll().setCallback(self->get(), probeCallback, probeValue(&self->probe())), 0);
        }
        EXPECT_EQ(self->draw(frame), 1);
        EXPECT_EQ(self->probe().calls, c.selfCallbackCleared ? 0 : 1);
        if (!c.selfCallbackCleared) {
            EXPECT_PICTURE(self->probe(), frame, wholeFrame(frame));
        }
        if (c.otherClosed) {
            // The callback already closed this handle, and the destructor would close it a second
            // time.
            other->forget();
        } else {
            EXPECT_EQ(other->draw(frame), 1);
            EXPECT_EQ(other->probe().calls, 1);
            EXPECT_PICTURE(other->probe(), frame, wholeFrame(frame));
        }
    }
}

// Another thread that holds a handle while it waits for the shared context
// lock would wait for ever for a callback that waits for that handle.
TEST(RenderExports, CallbackNeverWaitsForAHandleAnotherThreadHolds) {
    Frame frame(solidPattern(kGreen), 32, 32);
    Handle self(64, 64), other(64, 64);
    ASSERT_NE(self.get(), nullptr);
    ASSERT_NE(other.get(), nullptr);
    int otherDrawn = -2;
    // Declared outside the callback because the thread outlives it: its frame can finish only
    // after this callback has returned and the context lock is free. Joining it inside would be
    // the very deadlock under test.
    std::thread drawer;
    Reentry reentry;
    reentry.call = [&] {
        drawer = std::thread([&] {
            YUVFrameInfo info = frame.info();
            otherDrawn = dll().render(other.get(), &info);
        });
        // Busy once the drawer holds the handle and waits for the lock.
        int result = 0;
        // Anti-aliasing answers 0 while the drawer has not yet taken the handle and -1 once it is
        // busy, so the loop polls for the change. 200 rounds of 5 ms make about a second, well
        // inside the 5000 ms allowed for the frame.
        for (int i = 0; i < 200 && result != -1; ++i) {
            result = dll().antiAlias(other.get(), 1);
            Sleep(5);
        }
        return result;
    };
    dll().setCallback(self.get(), reentryCallback, reentryValue(&reentry));
    int drawn = -2;
    runBounded(5000, "a callback asking for a handle another thread holds", [&] {
        YUVFrameInfo info = frame.info();
        drawn = dll().render(self.get(), &info);
    });
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(reentry.result, -1);
    // If the callback never ran, no thread was started and there is nothing to join.
    ASSERT_TRUE(drawer.joinable());
    // By now the first frame has ended and released the lock, so the second thread must be able to
    // finish its own.
    runBounded(5000, "the other thread's frame", [&] { drawer.join(); });
    EXPECT_EQ(otherDrawn, 1);
    EXPECT_EQ(other.probe().calls, 1);
}

TEST(RenderExports, ResizedWindowGetsANewSwapChain) {
    Frame frame(quadrantPattern(), 64, 64);
    Handle h(320, 240);
    ASSERT_NE(h.get(), nullptr);
    ASSERT_EQ(h.draw(frame), 1);
    EXPECT_EQ(h.probe().dcWidth, 320);

    h.window().resizeClient(400, 300);
    ASSERT_EQ(h.window().clientSize().cx, 400);
    // Taken after the resize and before the draw, since the change is noticed when the next frame
    // is drawn. The logged line must name the new size next to the old one, 400 against 320 and
    // 300 against 240.
    std::size_t mark = DebugLog::mark();
    EXPECT_EQ(h.draw(frame), 1);
    EXPECT_EQ(DebugLog::count("Window Size Changed!", mark), 1);
    EXPECT_EQ(DebugLog::count("Window Size Changed! nWidth:400, m_nWindowWidth:320, nHeight:300, "
                              "m_nWindowHeight:240\n",
                              mark),
              1);
    EXPECT_NE(DebugLog::line("Window Size Changed!", mark).find(" info VEXLO D3DX11Render:"),
              std::string::npos)
        << DebugLog::line("Window Size Changed!", mark);
    EXPECT_EQ(h.probe().dcWidth, 400);
    EXPECT_EQ(h.probe().dcHeight, 300);
    EXPECT_PICTURE(h.probe(), frame, wholeFrame(frame));

    // A second frame at the same size must log nothing, which shows that the new size was
    // remembered and the swap chain is not rebuilt for each frame.
    mark = DebugLog::mark();
    EXPECT_EQ(h.draw(frame), 1);
    EXPECT_EQ(DebugLog::count("Window Size Changed!", mark), 0);
    EXPECT_PICTURE(h.probe(), frame, wholeFrame(frame));
}

TEST(RenderExports, SeveralHandlesShowTheirOwnPictures) {
    Handle a(160, 120), b(200, 100), c(96, 96);
    ASSERT_NE(a.get(), nullptr);
    ASSERT_NE(b.get(), nullptr);
    ASSERT_NE(c.get(), nullptr);
    Frame fa(quadrantPattern(), 64, 64);
    // The 10-bit frame is judged by its 8-bit twin made from the same pattern. The rectangle takes
    // the left 160 of 320 columns, so this handle also differs from the others in crop.
    Frame fb(gridPattern(4, 2), 320, 160, 10);
    Frame fbEight(gridPattern(4, 2), 320, 160);
    Frame fc(solidPattern(kGreen), 48, 48);
    RECT half = {0, 0, 160, 160};
    // In the second round each handle draws after the others have used the shared context, so
    // state left bound by one of them would show in another's picture.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(a.draw(fa), 1);
        EXPECT_EQ(b.draw(fb, &half), 1);
        EXPECT_EQ(c.draw(fc), 1);
        EXPECT_EQ(a.probe().hwnd, a.window().hwnd());
        EXPECT_EQ(b.probe().hwnd, b.window().hwnd());
        EXPECT_EQ(c.probe().hwnd, c.window().hwnd());
        EXPECT_PICTURE(a.probe(), fa, wholeFrame(fa));
        EXPECT_PICTURE(b.probe(), fbEight, (Source{0, 0, 160, 160}));
        EXPECT_PICTURE(c.probe(), fc, wholeFrame(fc));
    }
}

TEST(RenderExports, AntiAliasedPictureStaysRight) {
    // A 1920x1080 video shrunk into 400x225 gets mip levels while on.
    Frame frame(gridPattern(2, 2), 1920, 1080);
    Handle h(400, 225);
    ASSERT_NE(h.get(), nullptr);
    // 0x100 has a low byte of zero: a setting narrowed to one byte would take it for off. The
    // final 0 switches back, and the picture has to be right in both states.
    const int values[] = {1, 0x100, 0};
    for (int value : values) {
        SCOPED_TRACE(value);
        EXPECT_EQ(dll().antiAlias(h.get(), value), 0);
        EXPECT_EQ(h.draw(frame), 1);
        // Wide margins: the smaller levels blend blocks over more pixels.
        EXPECT_PICTURE(h.probe(), frame, wholeFrame(frame), 40.0);
    }
}

// A malformed frame is skipped but still answers 1, like a null frame, so the callback count is
// what tells it from a drawn one. Both sample formats appear because 10-bit frames are converted
// before drawing and need more of their planes to be right: a chroma width of 8 is below half of
// 32.
TEST(RenderExports, MalformedFramesDrawNothing) {
    Frame frame(solidPattern(kWhite), 32, 32);
    Frame ten(solidPattern(kWhite), 32, 32, 10);
    struct Case {
        const char* name;
        bool tenBit;
        std::function<void(YUVFrameInfo&)> spoil;
    } cases[] = {
        {"no Y plane", false, [](YUVFrameInfo& f) { f.pData[0] = nullptr; }},
        {"no U plane", false, [](YUVFrameInfo& f) { f.pData[1] = nullptr; }},
        {"no V plane", true, [](YUVFrameInfo& f) { f.pData[2] = nullptr; }},
        {"zero width", false, [](YUVFrameInfo& f) { f.nWidth[0] = 0; }},
        {"negative width", true, [](YUVFrameInfo& f) { f.nWidth[0] = -32; }},
        {"zero height", false, [](YUVFrameInfo& f) { f.nHeight[0] = 0; }},
        {"negative height", false, [](YUVFrameInfo& f) { f.nHeight[0] = -1; }},
        {"10-bit chroma narrower than half", true, [](YUVFrameInfo& f) { f.nWidth[1] = 8; }},
        {"10-bit chroma without rows", true, [](YUVFrameInfo& f) { f.nHeight[2] = 0; }},
    };
    Handle h(64, 64);
    ASSERT_NE(h.get(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        YUVFrameInfo info = c.tenBit ? ten.info() : frame.info();
        c.spoil(info);
        // Drawing a 10-bit frame normally rewrites its descriptor, so an unchanged one shows that
        // the frame was refused before the conversion touched it.
        YUVFrameInfo before = info;
        EXPECT_EQ(h.draw(&info), 1);
        EXPECT_EQ(h.probe().calls, 0);
        EXPECT_EQ(std::memcmp(&info, &before, sizeof(info)), 0);
    }
    // The handle still draws.
    EXPECT_EQ(h.draw(frame), 1);
    EXPECT_EQ(h.probe().calls, 1);
}

TEST(RenderExports, DestroyedWindowIsNeverDrawnAgain) {
    Frame frame(solidPattern(kBlue), 32, 32);
    Handle h(64, 64);
    ASSERT_NE(h.get(), nullptr);
    ASSERT_EQ(h.draw(frame), 1);
    ASSERT_EQ(h.probe().calls, 1);
    // Kept before the window is destroyed, because the old value is needed below to open a handle
    // on it.
    HWND gone = h.window().hwnd();
    h.window().destroy();
    for (int i = 0; i < 3; ++i) {
        // A missing window gives 0, unlike the 1 for a frame that is merely skipped. Repeating it
        // shows that the refusal lasts beyond the first failed frame.
        EXPECT_EQ(h.draw(frame), 0);
        EXPECT_EQ(h.probe().calls, 0);
    }
    // A handle opened on a window that is already gone never draws either.
    void* stale = dll().open(gone);
    // Opening may fail or give a handle, and both are accepted. A handle that is given must refuse
    // to draw, leave its callback alone and still close normally.
    if (stale) {
        Probe probe;
        dll().setCallback(stale, probeCallback, probeValue(&probe));
        YUVFrameInfo info = frame.info();
        EXPECT_EQ(dll().render(stale, &info), 0);
        EXPECT_EQ(probe.calls, 0);
        EXPECT_EQ(dll().close(stale), 1);
    }
}

TEST(RenderExports, WindowsVersionIsTestedOncePerProcess) {
    std::size_t mark = DebugLog::mark();
    {
        Handle a(32, 32), b(32, 32), c(32, 32);
        EXPECT_NE(a.get(), nullptr);
        EXPECT_NE(b.get(), nullptr);
        EXPECT_NE(c.get(), nullptr);
    }
    EXPECT_EQ(DebugLog::count("TestWin10 :Create D3D11Render.\n", mark), 3);
    // Counted over the whole log and not from the mark: earlier tests in this process may have
    // triggered the version test already, and the total must still be one. The three creations
    // above are counted from the mark, one for each open.
    EXPECT_EQ(DebugLog::count("System is Windows10 .\n"), 1);
    EXPECT_EQ(DebugLog::count("TestWin7"), 0);
}

} // namespace

int main(int argc, char** argv) { return runHostTests(argc, argv); }
