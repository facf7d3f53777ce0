#include "DDrawRender.h"

#include <cstring>

#include "DDrawFormats.h"
#include "DDrawGuard.h"
#include "RenderLog.h"

#define DDRAW_SOURCE "Src\\DDrawRender"
#define DDRAW_LOG(level, func, format, ...) VEXLO_LOG(DDRAW_SOURCE, level, func, format, ##__VA_ARGS__)

static_assert(sizeof(DDSURFACEDESC2) == 124, "DDSURFACEDESC2 is 124 bytes");

namespace {

template <class T>
void SafeRelease(T*& object) {
    if (object) {
        object->Release();
        object = nullptr;
    }
}

void ClearDesc(DDSURFACEDESC2* desc) {
    std::memset(desc, 0, sizeof(*desc));
    desc->dwSize = sizeof(*desc);
}

// Off-screen and callback surfaces: video memory, the given size and format.
void FillOffscreenDesc(DDSURFACEDESC2* desc, int width, int height, const DDPIXELFORMAT& format) {
    ClearDesc(desc);
    desc->dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    desc->ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
    desc->dwWidth = static_cast<DWORD>(width);
    desc->dwHeight = static_cast<DWORD>(height);
    desc->ddpfPixelFormat = format;
}

DDPIXELFORMAT Rgb32Format() {
    DDPIXELFORMAT format;
    std::memset(&format, 0, sizeof(format));
    format.dwSize = sizeof(format);
    format.dwFlags = DDPF_RGB;
    format.dwRGBBitCount = 32;
    format.dwRBitMask = 0x00FF0000;
    format.dwGBitMask = 0x0000FF00;
    format.dwBBitMask = 0x000000FF;
    return format;
}

// Larger surfaces are made, but blit as zeros.
constexpr int kMaxSurfaceSize = 16384;

bool HasPlanes(const YUVFrameInfo& frame) {
    return frame.pData[0] && frame.pData[1] && frame.pData[2];
}

// Packed YUV holds pixels in pairs, and blitters refuse a source rectangle
// whose horizontal edges split a pair. A crop inside the picture is widened
// to the pairs it touches; the picture's own right edge stays where it is.
bool HoldsPixelPairs(ColorConvertFunc convert) {
    return convert == &ConvertI420ToUYVY || convert == &ConvertI420ToYUY2;
}

void AlignToPixelPairs(RECT* source, int width) {
    if (source->left < 0 || source->left >= source->right || source->right > width)
        return;
    source->left &= ~1;
    if (source->right % 2 != 0 && source->right < width)
        ++source->right;
}

// The converter's arguments, carried through the guard.
struct ConvertCall {
    ColorConvertFunc convert;
    const YUVFrameInfo* frame;
    unsigned char* plane0;
    unsigned char* plane1;
    unsigned char* plane2;
    int pitch;
    int width;
    int height;
};

// Owns nothing, so the guard may cut it short.
void RunConvert(void* context) {
    const ConvertCall* call = static_cast<const ConvertCall*>(context);
    call->convert(call->frame, call->plane0, call->plane1, call->plane2, call->pitch, call->width,
                  call->height);
}

} // namespace

CDDrawRender::CDDrawRender() {
    Init();
}

CDDrawRender::~CDDrawRender() {
    ReleaseAll();
}

int CDDrawRender::Init() {
    m_hWnd = nullptr;
    m_pDirectDraw = nullptr;
    m_pPrimary = nullptr;
    m_pOffscreen = nullptr;
    m_pCallbackSurface = nullptr;
    m_pCallback = nullptr;
    m_pUserData = 0;
    m_colorConvert = nullptr;
    m_nOption = 0;
    m_nHeight = 576;
    m_nWidth = 720;
    SetRectEmpty(&m_rcDest);
    return 0;
}

void CDDrawRender::ReleaseAll() {
    {
        CTamoAutoMutexLock lock(&m_mutex);
        SafeRelease(m_pCallbackSurface);
    }
    SafeRelease(m_pOffscreen);
    SafeRelease(m_pPrimary);
    SafeRelease(m_pDirectDraw);
}

int CDDrawRender::Close() {
    ReleaseAll();
    return 0;
}

int CDDrawRender::AddWindow(HWND hWnd) {
    return InitDirectDraw(hWnd) ? 0 : -1;
}

int CDDrawRender::SetOption(int value) {
    m_nOption = value;
    return 0;
}

int CDDrawRender::SetCallback(RenderCallback callback, unsigned int userValue) {
    CTamoAutoMutexLock lock(&m_mutex);
    m_pCallback = callback;
    m_pUserData = userValue;
    return 1;
}

int CDDrawRender::AntiAliasEnable(int enable) {
    return 0;
}

// What a failed step created stays for Close.
bool CDDrawRender::InitDirectDraw(HWND hWnd) {
    if (!CreateDirectDraw(&m_pDirectDraw, hWnd))
        return false;
    return InitSurfaces(hWnd);
}

bool CDDrawRender::InitSurfaces(HWND hWnd) {
    if (!CreatePrimarySurface(m_pDirectDraw, &m_pPrimary))
        return false;
    if (!CreateClipper(m_pDirectDraw, m_pPrimary, hWnd))
        return false;
    if (!CreateOffscreenSurface(m_pDirectDraw, &m_pOffscreen, m_nWidth, m_nHeight))
        return false;
    m_hWnd = hWnd;
    return true;
}

bool CDDrawRender::CreateDirectDraw(IDirectDraw7** ppDirectDraw, HWND hWnd) {
    if (!ppDirectDraw)
        return false;
    void* object = nullptr;
    if (FAILED(DirectDrawCreateEx(nullptr, &object, IID_IDirectDraw7, nullptr)) || !object)
        return false;
    // Kept even when the cooperative level is refused: Close releases it.
    *ppDirectDraw = static_cast<IDirectDraw7*>(object);
    return SUCCEEDED((*ppDirectDraw)->SetCooperativeLevel(hWnd, DDSCL_NORMAL));
}

bool CDDrawRender::CreatePrimarySurface(IDirectDraw7* pDirectDraw, IDirectDrawSurface7** ppSurface) {
    if (!pDirectDraw || !ppSurface)
        return false;
    DDSURFACEDESC2 desc;
    ClearDesc(&desc);
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    IDirectDrawSurface7* surface = nullptr;
    if (FAILED(pDirectDraw->CreateSurface(&desc, &surface, nullptr)) || !surface)
        return false;
    *ppSurface = surface;
    return true;
}

bool CDDrawRender::CreateClipper(IDirectDraw7* pDirectDraw, IDirectDrawSurface7* pPrimary,
                                 HWND hWnd) {
    if (!pDirectDraw || !pPrimary)
        return false;
    IDirectDrawClipper* clipper = nullptr;
    bool ok = SUCCEEDED(pDirectDraw->CreateClipper(0, &clipper, nullptr)) && clipper &&
              SUCCEEDED(clipper->SetHWnd(0, hWnd)) && SUCCEEDED(pPrimary->SetClipper(clipper));
    // The primary surface holds its own reference.
    SafeRelease(clipper);
    return ok;
}

bool CDDrawRender::CreateOffscreenSurface(IDirectDraw7* pDirectDraw, IDirectDrawSurface7** ppSurface,
                                          int width, int height) {
    if (!pDirectDraw || !ppSurface)
        return false;
    for (int i = 0; i < kDDrawFormatCount; ++i) {
        DDSURFACEDESC2 desc;
        FillOffscreenDesc(&desc, width, height, g_ddpfFourCC[i]);
        IDirectDrawSurface7* surface = nullptr;
        if (SUCCEEDED(pDirectDraw->CreateSurface(&desc, &surface, nullptr)) && surface) {
            *ppSurface = surface;
            m_colorConvert = g_colorConvertFuncs[i];
            return true;
        }
    }
    return false;
}

bool CDDrawRender::CreateCallbackSurface(IDirectDraw7* pDirectDraw, IDirectDrawSurface7** ppSurface,
                                         int fallbackWidth, int fallbackHeight, HWND hWnd) {
    if (!pDirectDraw || !ppSurface)
        return false;
    // A window that refuses GetClientRect measures 0 wide and takes the
    // fallback size.
    RECT client = {0, 0, 0, 0};
    GetClientRect(hWnd, &client);
    POINT topLeft = {client.left, client.top};
    POINT bottomRight = {client.right, client.bottom};
    ClientToScreen(hWnd, &topLeft);
    ClientToScreen(hWnd, &bottomRight);
    int width = bottomRight.x - topLeft.x;
    int height = bottomRight.y - topLeft.y;
    if (width == 0) {
        width = fallbackWidth;
        height = fallbackHeight;
    }
    DDSURFACEDESC2 desc;
    FillOffscreenDesc(&desc, width, height, Rgb32Format());
    IDirectDrawSurface7* surface = nullptr;
    if (FAILED(pDirectDraw->CreateSurface(&desc, &surface, nullptr)) || !surface)
        return false;
    *ppSurface = surface;
    return true;
}

int CDDrawRender::Render(YUVFrameInfo* frame, const RECT* source) {
    static const char* const kFunc = "CDDrawRender::Render";
    DDRAW_LOG(6, kFunc, "Enter Framix.DDraw Render\n");
    if (!m_pDirectDraw)
        return -1;
    // A frame without planes or pixels has nothing to draw; the surfaces
    // stay as they are for the next one.
    if (!frame || !HasPlanes(*frame))
        return 0;
    const int width = frame->nWidth[0];
    const int height = frame->nHeight[0];
    if (width <= 0 || height <= 0)
        return 0;
    if (width > kMaxSurfaceSize || height > kMaxSurfaceSize)
        return -1;

    if (width != m_nWidth || height != m_nHeight) {
        SafeRelease(m_pOffscreen);
        {
            CTamoAutoMutexLock lock(&m_mutex);
            SafeRelease(m_pCallbackSurface);
        }
        // No size is recorded until both surfaces exist, so whatever frame
        // comes next tries again.
        m_nWidth = 0;
        m_nHeight = 0;
        if (!CreateOffscreenSurface(m_pDirectDraw, &m_pOffscreen, width, height))
            return -1;
        if (m_pCallback &&
            !CreateCallbackSurface(m_pDirectDraw, &m_pCallbackSurface, width, height, m_hWnd)) {
            SafeRelease(m_pOffscreen);
            return -1;
        }
        m_nWidth = width;
        m_nHeight = height;
    }
    if (m_pCallback && !m_pCallbackSurface &&
        !CreateCallbackSurface(m_pDirectDraw, &m_pCallbackSurface, width, height, m_hWnd))
        return -1;

    if (!UpdateWindowRect())
        return 0;
    return DXRender(frame, source) ? 0 : -1;
}

bool CDDrawRender::UpdateWindowRect() {
    RECT rect;
    m_deviceList.GetWindowScreenRect(m_hWnd, &rect);
    if (EqualRect(&rect, &m_rcDest))
        return true;
    m_rcDest = rect;
    // A minimised window sits wholly at negative coordinates.
    if ((rect.left < 0 && rect.top < 0 && rect.right < 0 && rect.bottom < 0) || !m_pPrimary)
        return false;

    CTamoAutoMutexLock lock(&m_mutex);
    SafeRelease(m_pCallbackSurface);
    if (m_pCallback &&
        !CreateCallbackSurface(m_pDirectDraw, &m_pCallbackSurface, m_nWidth, m_nHeight, m_hWnd))
        return false;
    return true;
}

void CDDrawRender::RestoreSurfaces() {
    if (m_pPrimary)
        m_pPrimary->Restore();
    if (m_pOffscreen)
        m_pOffscreen->Restore();
    CTamoAutoMutexLock lock(&m_mutex);
    if (m_pCallback && m_pCallbackSurface)
        m_pCallbackSurface->Restore();
}

bool CDDrawRender::DXRender(YUVFrameInfo* frame, const RECT* source) {
    static const char* const kFunc = "CDDrawRender::DXRender";
    if (!m_pOffscreen || !m_pPrimary)
        return false;

    DDSURFACEDESC2 desc;
    ClearDesc(&desc);
    HRESULT hr = m_pOffscreen->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
    if (hr == DDERR_SURFACELOST) {
        RestoreSurfaces();
        ClearDesc(&desc);
        hr = m_pOffscreen->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
    }
    if (FAILED(hr))
        return false;
    if (!desc.lpSurface) {
        m_pOffscreen->Unlock(nullptr);
        return false;
    }

    if (m_colorConvert) {
        unsigned char* plane0 = static_cast<unsigned char*>(desc.lpSurface);
        const unsigned int planeSize = static_cast<unsigned int>(desc.lPitch) * desc.dwHeight;
        ConvertCall call = {m_colorConvert,
                            frame,
                            plane0,
                            plane0 + planeSize,
                            plane0 + (planeSize * 5) / 4,
                            static_cast<int>(desc.lPitch),
                            static_cast<int>(desc.dwWidth),
                            static_cast<int>(desc.dwHeight)};
        GuardResult guarded = CallGuarded(&RunConvert, &call);
        if (guarded != kGuardCompleted) {
            m_pOffscreen->Unlock(nullptr);
            // Without a guard the host's memory is not read at all.
            if (guarded == kGuardFaulted)
                OutputDebugStringA("m_colorConvert exception\n");
            return false;
        }
    }
    m_pOffscreen->Unlock(nullptr);

    RECT sourceRect;
    LPRECT pSource = nullptr;
    if (source) {
        sourceRect = *source;
        if (HoldsPixelPairs(m_colorConvert))
            AlignToPixelPairs(&sourceRect, m_nWidth);
        pSource = &sourceRect;
    }
    RECT dest = m_rcDest;

    m_mutex.Lock();
    if (m_pCallback) {
        // Refused, the callback surface still holds the last picture: the
        // frame fails rather than show it again.
        hr = DDERR_NOTFOUND;
        if (m_pCallbackSurface)
            hr = m_pCallbackSurface->Blt(nullptr, m_pOffscreen, pSource, 0, nullptr);
        if (FAILED(hr)) {
            m_mutex.Unlock();
            return BlitDone(hr);
        }
        if (hr == DD_OK) {
            HDC hDC = nullptr;
            if (m_pCallbackSurface->GetDC(&hDC) == DD_OK && m_pCallback)
                m_pCallback(m_hWnd, hDC, m_pUserData);
            if (FAILED(m_pCallbackSurface->ReleaseDC(hDC))) {
                DDRAW_LOG(2, kFunc, "ReleaseDC failed!!!\n");
                m_mutex.Unlock();
                return false;
            }
        }
        hr = m_pPrimary->Blt(&dest, m_pCallbackSurface, nullptr, DDBLT_ASYNC, nullptr);
        m_mutex.Unlock();
    } else {
        m_mutex.Unlock();
        hr = m_pPrimary->Blt(&dest, m_pOffscreen, pSource, DDBLT_ASYNC, nullptr);
    }

    return BlitDone(hr);
}

bool CDDrawRender::BlitDone(HRESULT hr) {
    // The frame in hand is dropped; the next one fills the restored surfaces.
    if (hr == DDERR_SURFACELOST)
        RestoreSurfaces();
    return SUCCEEDED(hr);
}
