// Stand-ins for the DirectDraw 7 objects the back end uses, so that the
// driver's answers (refused formats, lost surfaces, failing calls) can be
// chosen by a test. Only the calls the back end makes do anything; every
// other method answers E_NOTIMPL. Each object records what was asked of it
// and stays alive (owned by its creator) after its last reference is gone,
// so a test can look at it afterwards.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <ddraw.h>

#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace DDrawFakes {

// Every call, in order, as "<object>.<method>".
struct CallLog {
    std::vector<std::string> calls;
    void add(const std::string& call) { calls.push_back(call); }
    // Only whole strings match, so "video.Lock" does not count "video.Unlock" or the locks of
    // another object.
    int count(const std::string& call) const {
        int n = 0;
        for (const std::string& c : calls)
            n += c == call;
        return n;
    }
    // Position of the first call at or after from; -1 when absent.
    int find(const std::string& call, int from = 0) const {
        // Lets searches be nested: find("video.Unlock", find("video.Lock")) is -1 when there was
        // no lock, instead of starting over at the beginning.
        if (from < 0)
            return -1;
        for (int i = from; i < static_cast<int>(calls.size()); ++i)
            if (calls[i] == call)
                return i;
        return -1;
    }
};

// Takes the next queued answer, or the default once the queue is empty. A queue holding only
// DDERR_SURFACELOST makes one call fail and all later ones succeed, as after a restored surface.
inline HRESULT next(std::deque<HRESULT>& results, HRESULT otherwise = DD_OK) {
    if (results.empty())
        return otherwise;
    HRESULT r = results.front();
    results.pop_front();
    return r;
}

// Reference counting that notices a release too many.
class Counted {
public:
    ULONG addRef() { return static_cast<ULONG>(++m_refs); }
    ULONG release() {
        // A release at zero is counted and leaves the count at zero, so it never goes negative and
        // destroyed() does not run for it.
        if (m_refs <= 0) {
            ++m_overReleases;
            return 0;
        }
        if (--m_refs == 0)
            destroyed();
        return static_cast<ULONG>(m_refs);
    }
    int refs() const { return m_refs; }
    int overReleases() const { return m_overReleases; }

protected:
    // Runs when the count drops from 1 to 0, for letting go of references held on other objects.
    // It must not delete the object, whose memory belongs to its creator.
    virtual void destroyed() {}
    virtual ~Counted() {}

private:
    // Starts at one, as COM expects of a new object: the creating call hands that reference to its
    // caller, who has to release it.
    int m_refs = 1;
    int m_overReleases = 0;
};

// The argument is a whole "Name(parameters)". Commas inside its parentheses do not split it, so
// one macro parameter is enough. Calls to these methods are not logged.
#define FAKE_UNUSED(signature) STDMETHOD(signature) override { return E_NOTIMPL; }

// Keeps the window and flags of the last SetHWnd call and answers from a queue. The COM reference
// methods go straight to the counting in Counted.
class FakeClipper : public IDirectDrawClipper, public Counted {
public:
    FakeClipper(CallLog* log) : m_log(log) {}
    HWND hwnd = nullptr;
    // Differs from 0, so a SetHWnd call with flags 0 can be told from no call at all.
    DWORD hwndFlags = 0xFFFF;
    std::deque<HRESULT> setHWndResults;

    STDMETHOD(QueryInterface)(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHOD_(ULONG, AddRef)() override { return addRef(); }
    STDMETHOD_(ULONG, Release)() override { return release(); }
    FAKE_UNUSED(GetClipList(LPRECT, LPRGNDATA, LPDWORD))
    FAKE_UNUSED(GetHWnd(HWND*))
    FAKE_UNUSED(Initialize(LPDIRECTDRAW, DWORD))
    FAKE_UNUSED(IsClipListChanged(WINBOOL*))
    FAKE_UNUSED(SetClipList(LPRGNDATA, DWORD))
    STDMETHOD(SetHWnd)(DWORD flags, HWND window) override {
        // The arguments are recorded before the answer is chosen, so a call that is made to fail
        // still shows up in the log and in the fields.
        m_log->add("clipper.SetHWnd");
        hwndFlags = flags;
        hwnd = window;
        return next(setHWndResults);
    }

private:
    // Borrowed from the creator, so the log has to outlive this object.
    CallLog* m_log;
};

// The rectangles are copied because the caller's may be gone after the call. The has... flags tell
// a null pointer from a rectangle of zeros. The source is a plain pointer without a reference of
// its own.
struct BltCall {
    bool hasDest = false;
    RECT dest = {0, 0, 0, 0};
    IDirectDrawSurface7* source = nullptr;
    bool hasSourceRect = false;
    RECT sourceRect = {0, 0, 0, 0};
    DWORD flags = 0;
    bool hasFx = false;
};

// A surface with two separate stores: the byte buffer that Lock hands out and the bitmap behind
// GetDC. What is written to one does not appear in the other, and Blt copies no pixels, it only
// records its arguments. The queues choose the answers of Lock, Blt, GetDC, ReleaseDC and
// SetClipper.
class FakeSurface : public IDirectDrawSurface7, public Counted {
public:
    FakeSurface(CallLog* log, const std::string& name, const DDSURFACEDESC2& desc)
        : name(name), created(desc), m_log(log) {
        width = static_cast<int>(desc.dwWidth);
        height = static_cast<int>(desc.dwHeight);
        const DDPIXELFORMAT& format = desc.ddpfPixelFormat;
        bool planar = (format.dwFlags & DDPF_FOURCC) && format.dwFourCC == MAKEFOURCC('Y', 'V', '1', '2');
        // Bytes per pixel in the first plane: 4 for RGB, 1 for the luma rows of YV12, 2 for the
        // packed formats. With the rounding and padding below, a width of 64 gives a pitch of 96
        // in YV12 and 160 in UYVY, so code that takes the width for the pitch writes to the wrong
        // place.
        int bytesPerPixel = (format.dwFlags & DDPF_RGB) ? 4 : (planar ? 1 : 2);
        // Rows padded past their end, as drivers do.
        pitch = ((width * bytesPerPixel + 31) / 32) * 32 + 32;
        // Outside these limits no buffer is made, so a surface described without a size, or with a
        // huge one, costs no memory and Lock gives a null pointer. Twice pitch times height is
        // more than the one and a half that YV12 needs, and the 0xCD fill shows bytes that nobody
        // wrote.
        if (width > 0 && height > 0 && width < 8192 && height < 8192)
            memory.assign(static_cast<std::size_t>(pitch) * height * 2, 0xCD);
    }
    ~FakeSurface() override {
        // The old bitmap goes back in first, because a bitmap cannot be deleted while it is
        // selected into a device context.
        if (m_dc) {
            SelectObject(m_dc, m_oldBitmap);
            DeleteObject(m_bitmap);
            DeleteDC(m_dc);
        }
    }

    std::string name;
    // The description as it was requested. Lock starts its answer from this copy.
    DDSURFACEDESC2 created;
    int width = 0, height = 0, pitch = 0;
    std::vector<unsigned char> memory;

    std::deque<HRESULT> lockResults;
    // Makes Lock succeed with a null lpSurface, a case that the result code alone does not reveal.
    bool lockGivesNoMemory = false;
    // These count calls, not successes: a Lock that was made to fail is included in locks.
    int locks = 0, unlocks = 0, restores = 0;
    DWORD lockFlags = 0;
    bool lockHadRect = false;
    // The dwSize the caller had filled in before Lock overwrote the description, or 0 when it
    // passed none.
    DWORD lockDescSize = 0;

    std::deque<HRESULT> bltResults;
    std::vector<BltCall> blts;

    std::deque<HRESULT> getDCResults;
    std::deque<HRESULT> releaseDCResults;
    std::vector<HDC> releasedDCs;

    std::deque<HRESULT> setClipperResults;
    IDirectDrawClipper* clipper = nullptr;

    // The device context GetDC hands out: a bitmap of the surface's size.
    HDC dc() {
        // Made on first use and kept until the destructor, so each GetDC returns the same context
        // and a test can still read what was drawn after ReleaseDC.
        if (!m_dc) {
            m_dc = CreateCompatibleDC(nullptr);
            BITMAPINFO bi = {};
            bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
            // A surface without a size gets a 1x1 bitmap, since a bitmap needs nonzero dimensions.
            // The negative height below makes it top-down, with row 0 at the top.
            bi.bmiHeader.biWidth = width > 0 ? width : 1;
            bi.bmiHeader.biHeight = -(height > 0 ? height : 1);
            bi.bmiHeader.biPlanes = 1;
            bi.bmiHeader.biBitCount = 32;
            void* bits = nullptr;
            m_bitmap = CreateDIBSection(m_dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
            m_oldBitmap = SelectObject(m_dc, m_bitmap);
        }
        return m_dc;
    }

    STDMETHOD(QueryInterface)(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHOD_(ULONG, AddRef)() override { return addRef(); }
    STDMETHOD_(ULONG, Release)() override {
        ULONG left = release();
        // Logged at the last proper release. The second condition keeps a surplus release, which
        // also finds the count at zero, from logging the destruction again.
        if (refs() == 0 && overReleases() == 0)
            m_log->add(name + ".Destroyed");
        return left;
    }
    FAKE_UNUSED(AddAttachedSurface(LPDIRECTDRAWSURFACE7))
    FAKE_UNUSED(AddOverlayDirtyRect(LPRECT))
    STDMETHOD(Blt)(LPRECT dest, LPDIRECTDRAWSURFACE7 source, LPRECT sourceRect, DWORD flags,
                   LPDDBLTFX fx) override {
        // The call is logged and stored whatever the answer, so after a lost surface blts holds
        // the failed attempt as well as the retry.
        m_log->add(name + ".Blt");
        BltCall call;
        call.hasDest = dest != nullptr;
        if (dest)
            call.dest = *dest;
        call.source = source;
        call.hasSourceRect = sourceRect != nullptr;
        if (sourceRect)
            call.sourceRect = *sourceRect;
        call.flags = flags;
        call.hasFx = fx != nullptr;
        blts.push_back(call);
        return next(bltResults);
    }
    FAKE_UNUSED(BltBatch(LPDDBLTBATCH, DWORD, DWORD))
    FAKE_UNUSED(BltFast(DWORD, DWORD, LPDIRECTDRAWSURFACE7, LPRECT, DWORD))
    FAKE_UNUSED(DeleteAttachedSurface(DWORD, LPDIRECTDRAWSURFACE7))
    FAKE_UNUSED(EnumAttachedSurfaces(LPVOID, LPDDENUMSURFACESCALLBACK7))
    FAKE_UNUSED(EnumOverlayZOrders(DWORD, LPVOID, LPDDENUMSURFACESCALLBACK7))
    FAKE_UNUSED(Flip(LPDIRECTDRAWSURFACE7, DWORD))
    FAKE_UNUSED(GetAttachedSurface(LPDDSCAPS2, LPDIRECTDRAWSURFACE7*))
    FAKE_UNUSED(GetBltStatus(DWORD))
    FAKE_UNUSED(GetCaps(LPDDSCAPS2))
    FAKE_UNUSED(GetClipper(LPDIRECTDRAWCLIPPER*))
    FAKE_UNUSED(GetColorKey(DWORD, LPDDCOLORKEY))
    STDMETHOD(GetDC)(HDC* out) override {
        m_log->add(name + ".GetDC");
        HRESULT r = next(getDCResults);
        // On failure the caller's handle is left as it was.
        if (SUCCEEDED(r))
            *out = dc();
        return r;
    }
    FAKE_UNUSED(GetFlipStatus(DWORD))
    FAKE_UNUSED(GetOverlayPosition(LPLONG, LPLONG))
    FAKE_UNUSED(GetPalette(LPDIRECTDRAWPALETTE*))
    FAKE_UNUSED(GetPixelFormat(LPDDPIXELFORMAT))
    FAKE_UNUSED(GetSurfaceDesc(LPDDSURFACEDESC2))
    FAKE_UNUSED(Initialize(LPDIRECTDRAW, LPDDSURFACEDESC2))
    FAKE_UNUSED(IsLost())
    STDMETHOD(Lock)(LPRECT rect, LPDDSURFACEDESC2 desc, DWORD flags, HANDLE) override {
        m_log->add(name + ".Lock");
        ++locks;
        lockFlags = flags;
        lockHadRect = rect != nullptr;
        // Has to be read before the description is overwritten below.
        lockDescSize = desc ? desc->dwSize : 0;
        HRESULT r = next(lockResults);
        if (FAILED(r) || !desc)
            return r;
        *desc = created;
        // The copy above replaced the whole structure, so size, pitch and pointer are set after
        // it. The flags mark the last two as valid.
        desc->dwSize = sizeof(*desc);
        desc->dwFlags |= DDSD_PITCH | DDSD_LPSURFACE;
        desc->lPitch = pitch;
        desc->lpSurface = lockGivesNoMemory || memory.empty() ? nullptr : memory.data();
        return r;
    }
    STDMETHOD(ReleaseDC)(HDC hdc) override {
        m_log->add(name + ".ReleaseDC");
        releasedDCs.push_back(hdc);
        return next(releaseDCResults);
    }
    STDMETHOD(Restore)() override {
        m_log->add(name + ".Restore");
        // Restoring always succeeds and leaves the queues alone, so a surface stays lost for as
        // many calls as a test has queued errors.
        ++restores;
        return DD_OK;
    }
    STDMETHOD(SetClipper)(LPDIRECTDRAWCLIPPER value) override {
        m_log->add(name + ".SetClipper");
        HRESULT r = next(setClipperResults);
        if (SUCCEEDED(r)) {
            // The new clipper gains its reference before the old one loses its own. If both are
            // the same object with a count of 1, it goes to 2 and back to 1, where the reverse
            // order would destroy it. Null detaches the clipper.
            if (value)
                value->AddRef();
            if (clipper)
                clipper->Release();
            clipper = value;
        }
        return r;
    }
    FAKE_UNUSED(SetColorKey(DWORD, LPDDCOLORKEY))
    FAKE_UNUSED(SetOverlayPosition(LONG, LONG))
    FAKE_UNUSED(SetPalette(LPDIRECTDRAWPALETTE))
    STDMETHOD(Unlock)(LPRECT) override {
        m_log->add(name + ".Unlock");
        ++unlocks;
        return DD_OK;
    }
    FAKE_UNUSED(UpdateOverlay(LPRECT, LPDIRECTDRAWSURFACE7, LPRECT, DWORD, LPDDOVERLAYFX))
    FAKE_UNUSED(UpdateOverlayDisplay(DWORD))
    FAKE_UNUSED(UpdateOverlayZOrder(DWORD, LPDIRECTDRAWSURFACE7))
    FAKE_UNUSED(GetDDInterface(LPVOID*))
    FAKE_UNUSED(PageLock(DWORD))
    FAKE_UNUSED(PageUnlock(DWORD))
    FAKE_UNUSED(SetSurfaceDesc(LPDDSURFACEDESC2, DWORD))
    FAKE_UNUSED(SetPrivateData(REFGUID, LPVOID, DWORD, DWORD))
    FAKE_UNUSED(GetPrivateData(REFGUID, LPVOID, LPDWORD))
    FAKE_UNUSED(FreePrivateData(REFGUID))
    FAKE_UNUSED(GetUniquenessValue(LPDWORD))
    FAKE_UNUSED(ChangeUniquenessValue())
    FAKE_UNUSED(SetPriority(DWORD))
    FAKE_UNUSED(GetPriority(LPDWORD))
    FAKE_UNUSED(SetLOD(DWORD))
    FAKE_UNUSED(GetLOD(LPDWORD))

protected:
    void destroyed() override {
        // A surface holds a reference on its clipper and gives it up with its own last one.
        // Without this the clipper would look leaked in allReleased(). The buffer and the bitmap
        // stay for the test to read.
        if (clipper) {
            clipper->Release();
            clipper = nullptr;
        }
    }

private:
    CallLog* m_log;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_oldBitmap = nullptr;
};

inline bool isPrimary(const DDSURFACEDESC2& desc) {
    return (desc.ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE) != 0;
}
inline bool isRgb(const DDSURFACEDESC2& desc) {
    return (desc.ddpfPixelFormat.dwFlags & DDPF_RGB) != 0;
}
inline DWORD fourCC(const DDSURFACEDESC2& desc) {
    // The field has a meaning only when its flag is set, so other formats yield 0.
    return (desc.ddpfPixelFormat.dwFlags & DDPF_FOURCC) ? desc.ddpfPixelFormat.dwFourCC : 0;
}

// Creates the surfaces that accept() lets through. Surfaces are named
// "primary", "video" (FourCC) and "picture" (RGB) in the call log.
class FakeDirectDraw : public IDirectDraw7, public Counted {
public:
    // Surfaces and clippers keep a pointer to this log. Being declared before them, it is
    // destroyed after them.
    CallLog log;
    // Grants everything by default. A test replaces it to refuse formats, for example by returning
    // false for one fourCC(desc).
    std::function<bool(const DDSURFACEDESC2&)> accept = [](const DDSURFACEDESC2&) { return true; };
    std::deque<HRESULT> createClipperResults;
    std::vector<DDSURFACEDESC2> requests;   // every CreateSurface, granted or not
    // Held through pointers, so the addresses given to the back end stay valid while the vector
    // grows. Entries remain after their last release.
    std::vector<std::unique_ptr<FakeSurface>> surfaces;
    std::vector<std::unique_ptr<FakeClipper>> clippers;
    // Called on each new object, to queue its answers before it is used.
    std::function<void(FakeSurface&)> surfaceHook;
    std::function<void(FakeClipper&)> clipperHook;

    // The last surface created of a kind; null when none.
    FakeSurface* last(const std::string& name) const {
        // Searched from the back because surfaces that were rebuilt leave their released
        // predecessors in the list.
        for (auto it = surfaces.rbegin(); it != surfaces.rend(); ++it)
            if ((*it)->name == name)
                return it->get();
        return nullptr;
    }
    int created(const std::string& name) const {
        int n = 0;
        // Released surfaces count too, so a rebuild raises the number by one.
        for (const auto& s : surfaces)
            n += s->name == name;
        return n;
    }
    // Every object this one handed out, and itself, released exactly.
    bool allReleased(std::string* what) const {
        // Stops at the first object that is out of balance and describes it in *what, which stays
        // untouched on success. Leftover references and surplus releases both count as failures.
        for (const auto& s : surfaces)
            if (s->refs() != 0 || s->overReleases() != 0) {
                *what = s->name + " refs " + std::to_string(s->refs()) + " over " +
                        std::to_string(s->overReleases());
                return false;
            }
        for (const auto& c : clippers)
            if (c->refs() != 0 || c->overReleases() != 0) {
                *what = "clipper refs " + std::to_string(c->refs());
                return false;
            }
        if (overReleases() != 0) {
            *what = "DirectDraw released too often";
            return false;
        }
        return true;
    }

    STDMETHOD(QueryInterface)(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHOD_(ULONG, AddRef)() override { return addRef(); }
    STDMETHOD_(ULONG, Release)() override {
        ULONG left = release();
        if (refs() == 0 && overReleases() == 0)
            log.add("directdraw.Destroyed");
        return left;
    }
    FAKE_UNUSED(Compact())
    STDMETHOD(CreateClipper)(DWORD flags, LPDIRECTDRAWCLIPPER* out, IUnknown*) override {
        log.add("directdraw.CreateClipper");
        clipperFlags = flags;
        HRESULT r = next(createClipperResults);
        if (FAILED(r))
            return r;
        clippers.emplace_back(new FakeClipper(&log));
        // The hook runs before the caller gets the pointer, so even the very first SetHWnd can be
        // made to fail.
        if (clipperHook)
            clipperHook(*clippers.back());
        *out = clippers.back().get();
        return r;
    }
    FAKE_UNUSED(CreatePalette(DWORD, LPPALETTEENTRY, LPDIRECTDRAWPALETTE*, IUnknown*))
    STDMETHOD(CreateSurface)(LPDDSURFACEDESC2 desc, LPDIRECTDRAWSURFACE7* out, IUnknown*) override {
        requests.push_back(*desc);
        // The primary test comes first, since a primary surface may be requested without a pixel
        // format. Whatever is neither primary nor RGB is named "video".
        std::string name = isPrimary(*desc) ? "primary" : (isRgb(*desc) ? "picture" : "video");
        log.add("directdraw.CreateSurface " + name);
        *out = nullptr;
        // The request is already stored and logged here, so the log counts refused attempts while
        // created() counts only granted ones. Two refused formats and a granted third give 3 and
        // 1.
        if (!accept(*desc))
            return DDERR_INVALIDPIXELFORMAT;
        surfaces.emplace_back(new FakeSurface(&log, name, *desc));
        if (surfaceHook)
            surfaceHook(*surfaces.back());
        *out = surfaces.back().get();
        return DD_OK;
    }
    FAKE_UNUSED(DuplicateSurface(LPDIRECTDRAWSURFACE7, LPDIRECTDRAWSURFACE7*))
    FAKE_UNUSED(EnumDisplayModes(DWORD, LPDDSURFACEDESC2, LPVOID, LPDDENUMMODESCALLBACK2))
    FAKE_UNUSED(EnumSurfaces(DWORD, LPDDSURFACEDESC2, LPVOID, LPDDENUMSURFACESCALLBACK7))
    FAKE_UNUSED(FlipToGDISurface())
    FAKE_UNUSED(GetCaps(LPDDCAPS, LPDDCAPS))
    FAKE_UNUSED(GetDisplayMode(LPDDSURFACEDESC2))
    FAKE_UNUSED(GetFourCCCodes(LPDWORD, LPDWORD))
    FAKE_UNUSED(GetGDISurface(LPDIRECTDRAWSURFACE7*))
    FAKE_UNUSED(GetMonitorFrequency(LPDWORD))
    FAKE_UNUSED(GetScanLine(LPDWORD))
    FAKE_UNUSED(GetVerticalBlankStatus(WINBOOL*))
    FAKE_UNUSED(Initialize(GUID*))
    FAKE_UNUSED(RestoreDisplayMode())
    FAKE_UNUSED(SetCooperativeLevel(HWND, DWORD))
    FAKE_UNUSED(SetDisplayMode(DWORD, DWORD, DWORD, DWORD, DWORD))
    FAKE_UNUSED(WaitForVerticalBlank(DWORD, HANDLE))
    FAKE_UNUSED(GetAvailableVidMem(LPDDSCAPS2, LPDWORD, LPDWORD))
    FAKE_UNUSED(GetSurfaceFromDC(HDC, LPDIRECTDRAWSURFACE7*))
    FAKE_UNUSED(RestoreAllSurfaces())
    FAKE_UNUSED(TestCooperativeLevel())
    FAKE_UNUSED(GetDeviceIdentifier(LPDDDEVICEIDENTIFIER2, DWORD))
    FAKE_UNUSED(StartModeTest(LPSIZE, DWORD, DWORD))
    FAKE_UNUSED(EvaluateMode(DWORD, DWORD*))

    DWORD clipperFlags = 0xFFFF;
};

#undef FAKE_UNUSED

} // namespace DDrawFakes
