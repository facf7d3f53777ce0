// The render facade and the once-per-process choice of the back end.
#include "VideoRender.h"

#include <cstdint>
#include <new>

#include "TlsSlot.h"

#include "D3DX11Render.h"
#include "DDrawRender.h"
#include "RenderLog.h"

#define VIDEORENDER_SOURCE "Src\\VideoRender"
#define VIDEORENDER_LOG(level, func, format, ...) VEXLO_LOG(VIDEORENDER_SOURCE, level, func, format, ##__VA_ARGS__)

std::atomic<unsigned char> g_bIsWin10(0);
std::atomic<unsigned char> g_bWin10Tested(0);
std::mutex g_win10Mutex;

namespace {
typedef void(WINAPI* RtlGetNtVersionNumbersFunc)(DWORD* major, DWORD* minor, DWORD* build);

// Frames this thread is drawing now, over all handles. More than 0 only
// inside a draw callback, from which the host may call the exports again.
// A Windows slot: nothing is made per thread that could outlive an unload.
Marlox::Kernix::CTlsSlot s_drawingSlot;

std::intptr_t DrawingDepth() {
    void* depth = nullptr;
    s_drawingSlot.getValue(&depth);
    return reinterpret_cast<std::intptr_t>(depth);
}

// Counts one frame being drawn on this thread for a block.
class CDrawingMark {
public:
    CDrawingMark() { s_drawingSlot.setValue(reinterpret_cast<void*>(DrawingDepth() + 1)); }
    ~CDrawingMark() { s_drawingSlot.setValue(reinterpret_cast<void*>(DrawingDepth() - 1)); }

    CDrawingMark(const CDrawingMark&) = delete;
    CDrawingMark& operator=(const CDrawingMark&) = delete;
};

// Holds a handle's lock for a block. A thread inside a draw callback holds
// its own handle's lock (and, through Direct3D 11, the shared context lock);
// another thread that holds this handle may be waiting for one of them, and
// neither would ever go on. There, that is while this thread draws a frame,
// it takes the lock only when it is free (or already its own).
class CHandleLock {
public:
    explicit CHandleLock(CTamoMutex& mutex) : m_mutex(mutex), m_bLocked(true) {
        if (DrawingDepth() > 0)
            m_bLocked = mutex.TryLock();
        else
            mutex.Lock();
    }
    ~CHandleLock() {
        if (m_bLocked)
            m_mutex.Unlock();
    }
    bool IsLocked() const { return m_bLocked; }

    CHandleLock(const CHandleLock&) = delete;
    CHandleLock& operator=(const CHandleLock&) = delete;

private:
    CTamoMutex& m_mutex;
    bool m_bLocked;
};

} // namespace

void TestWin10System() {
    if (g_bWin10Tested.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(g_win10Mutex);
    if (g_bWin10Tested.load(std::memory_order_relaxed))
        return;
    HMODULE ntdll = LoadLibraryA("ntdll.dll");
    RtlGetNtVersionNumbersFunc getVersion = reinterpret_cast<RtlGetNtVersionNumbersFunc>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetNtVersionNumbers")));
    if (!getVersion) {
        VIDEORENDER_LOG(2, "TestWin10System",
                        "can not get proc address RtlGetNtVersionNumbers.\n");
    } else {
        DWORD major = 0;
        DWORD minor = 0;
        DWORD build = 0;
        getVersion(&major, &minor, &build);
        if (major == 10 && minor == 0) {
            g_bIsWin10.store(1, std::memory_order_relaxed);
            VIDEORENDER_LOG(6, "TestWin10System", "System is Windows10 .\n");
        }
    }
    // Released after the result: a thread that sees the test done sees it.
    g_bWin10Tested.store(1, std::memory_order_release);
    if (ntdll)
        FreeLibrary(ntdll);
}

CVideoRender::CVideoRender() : m_pRender(nullptr), m_nRenderDepth(0) {}

CVideoRender::~CVideoRender() {
    delete m_pRender;
    m_pRender = nullptr;
}

int CVideoRender::OpenVideo(HWND hWnd) {
    static const char* const kFunc = "CVideoRender::OpenVideo";
    // Opening takes the shared context lock, which a thread inside a
    // Direct3D 11 draw callback already holds.
    if (IsD3D11CtxHeldByCaller())
        return -1;
    CTamoAutoMutexLock lock(&m_mutex);
    TestWin10System();
    if (g_bIsWin10.load(std::memory_order_relaxed) && !m_pRender) {
        m_pRender = new (std::nothrow) CD3D11Render();
        VIDEORENDER_LOG(6, kFunc, "TestWin10 :Create D3D11Render.\n");
    } else if (!m_pRender) {
        m_pRender = new (std::nothrow) CDDrawRender();
        VIDEORENDER_LOG(6, kFunc, "TestWin7 :Create CDDrawRender.\n");
    }
    if (!m_pRender) {
        VIDEORENDER_LOG(2, kFunc, "Create Render Failed.\n");
        return -1;
    }
    m_pRender->Init();
    return m_pRender->AddWindow(hWnd);
}

int CVideoRender::Render(YUVFrameInfo* frame, const RECT* source) {
    // Drawing takes the shared context lock, which a thread inside a
    // Direct3D 11 draw callback already holds.
    if (IsD3D11CtxHeldByCaller())
        return -1;
    CHandleLock lock(m_mutex);
    // From inside this handle's own draw callback: the frame in hand holds
    // the surfaces that another frame would replace.
    if (!lock.IsLocked() || !m_pRender || m_nRenderDepth > 0)
        return -1;
    ++m_nRenderDepth;
    int result;
    {
        CDrawingMark mark;
        result = m_pRender->Render(frame, source);
    }
    --m_nRenderDepth;
    return result;
}

int CVideoRender::Close() {
    CHandleLock lock(m_mutex);
    // From inside this handle's own draw callback the back end is still
    // drawing the frame.
    if (!lock.IsLocked() || m_nRenderDepth > 0)
        return -1;
    if (m_pRender) {
        m_pRender->Close();
        delete m_pRender;
        m_pRender = nullptr;
    }
    return 0;
}

int CVideoRender::SetCallback(RenderCallback callback, unsigned int userValue) {
    CHandleLock lock(m_mutex);
    if (!lock.IsLocked())
        return -1;
    if (m_pRender)
        m_pRender->SetCallback(callback, userValue);
    return 0;
}

int CVideoRender::AntiAliasEnable(int enable) {
    CHandleLock lock(m_mutex);
    if (!lock.IsLocked())
        return -1;
    if (!m_pRender)
        return 0;
    return m_pRender->AntiAliasEnable(enable);
}
