// The render facade and the once-per-process choice of the back end.
#include "VideoRender.h"

#include <new>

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
}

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

CVideoRender::CVideoRender() : m_pRender(nullptr) {}

CVideoRender::~CVideoRender() {
    delete m_pRender;
    m_pRender = nullptr;
}

int CVideoRender::OpenVideo(HWND hWnd) {
    static const char* const kFunc = "CVideoRender::OpenVideo";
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
    CTamoAutoMutexLock lock(&m_mutex);
    if (!m_pRender)
        return -1;
    return m_pRender->Render(frame, source);
}

int CVideoRender::Close() {
    CTamoAutoMutexLock lock(&m_mutex);
    if (m_pRender) {
        m_pRender->Close();
        delete m_pRender;
        m_pRender = nullptr;
    }
    return 0;
}

int CVideoRender::SetCallback(RenderCallback callback, unsigned int userValue) {
    CTamoAutoMutexLock lock(&m_mutex);
    if (m_pRender)
        m_pRender->SetCallback(callback, userValue);
    return 0;
}

int CVideoRender::AntiAliasEnable(int enable) {
    CTamoAutoMutexLock lock(&m_mutex);
    if (!m_pRender)
        return 0;
    return m_pRender->AntiAliasEnable(enable);
}
