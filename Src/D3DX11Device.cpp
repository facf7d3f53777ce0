// The device and context shared by every handle, the back end's
// process-wide locks, and the run-time loading of the shader compiler.
#include "D3DX11Render.h"

#include <new>

// Constructed in this order at load, destroyed in reverse at unload.
std::mutex g_d3d11CtxMutex;
std::mutex g_d3dcompilerMutex;
CTamoMutex CD3DX11ObjSingleton::s_mutex;

std::atomic<DWORD> g_d3d11CtxOwner(0);
std::atomic<CD3DX11ObjSingleton*> CD3DX11ObjSingleton::s_pInstance(nullptr);
pD3DCompile s_fd3dcompile = nullptr;
std::atomic<unsigned char> g_bD3dcompilerLoaded(0);

namespace {

HMODULE s_hD3dcompiler = nullptr;

// Destroyed at unload before the locks above.
struct HolderReaper {
    ~HolderReaper() { CD3DX11ObjSingleton::DestroyIfUnused(); }
} s_holderReaper;

} // namespace

bool IsD3D11CtxHeldByCaller() {
    // Only the holding thread can find its own id here.
    return g_d3d11CtxOwner.load(std::memory_order_relaxed) == GetCurrentThreadId();
}

CD3D11CtxLock::CD3D11CtxLock() : m_bLocked(!IsD3D11CtxHeldByCaller()) {
    if (m_bLocked) {
        g_d3d11CtxMutex.lock();
        g_d3d11CtxOwner.store(GetCurrentThreadId(), std::memory_order_relaxed);
    }
}

CD3D11CtxLock::~CD3D11CtxLock() {
    if (m_bLocked) {
        g_d3d11CtxOwner.store(0, std::memory_order_relaxed);
        g_d3d11CtxMutex.unlock();
    }
}

CD3DX11ObjSingleton* CD3DX11ObjSingleton::GetInstance() {
    CD3DX11ObjSingleton* instance = s_pInstance.load(std::memory_order_acquire);
    if (instance)
        return instance;
    CTamoAutoMutexLock lock(&s_mutex);
    instance = s_pInstance.load(std::memory_order_relaxed);
    if (!instance) {
        // A failed allocation stays null, so the next open tries again.
        instance = new (std::nothrow) CD3DX11ObjSingleton();
        s_pInstance.store(instance, std::memory_order_release);
    }
    return instance;
}

void CD3DX11ObjSingleton::DestroyIfUnused() {
    CD3DX11ObjSingleton* instance = s_pInstance.load(std::memory_order_acquire);
    // A device that a handle left open is not released here: that could
    // wait for the driver's threads under the loader lock.
    if (!instance || instance->m_pD3D11Device)
        return;
    s_pInstance.store(nullptr, std::memory_order_release);
    delete instance;
}

int CD3DX11ObjSingleton::CreateD3DX11Obj(Microsoft::WRL::ComPtr<ID3D11Device>& device,
                                         Microsoft::WRL::ComPtr<ID3D11DeviceContext>& context) {
    CD3D11CtxLock lock;
    if (!m_pD3D11Device) {
        m_pD3D11Ctx.Reset();
        m_pD3D11Device.Reset();
        UINT flags = 0;
        const D3D_FEATURE_LEVEL featureLevels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                                   D3D_FEATURE_LEVEL_10_0};
        const UINT numFeatureLevels = 3;
        HRESULT hr = D3D11CreateDevice(NULL, D3D_DRIVER_TYPE_HARDWARE, NULL, flags, featureLevels,
                                       numFeatureLevels, D3D11_SDK_VERSION,
                                       m_pD3D11Device.ReleaseAndGetAddressOf(), NULL,
                                       m_pD3D11Ctx.ReleaseAndGetAddressOf());
        if (FAILED(hr)) {
            D3DX11_LOG_CALL("CD3DX11ObjSingleton::CreateD3DX11Obj",
                            "D3D11CreateDevice(NULL, D3D_DRIVER_TYPE_HARDWARE, NULL, flags, "
                            "featureLevels, numFeatureLevels, D3D11_SDK_VERSION, &m_pD3D11Device, "
                            "NULL, &m_pD3D11Ctx)",
                            hr);
            // Nothing half-made is kept: the next open creates again.
            m_pD3D11Ctx.Reset();
            m_pD3D11Device.Reset();
            return -1;
        }
    }
    device = m_pD3D11Device;
    context = m_pD3D11Ctx;
    ++m_nUsers;
    return 0;
}

void CD3DX11ObjSingleton::ReleaseD3DX11Obj(Microsoft::WRL::ComPtr<ID3D11Device>& device,
                                           Microsoft::WRL::ComPtr<ID3D11DeviceContext>& context) {
    CD3D11CtxLock lock;
    context.Reset();
    device.Reset();
    if (m_nUsers <= 0 || --m_nUsers > 0)
        return;
    if (m_pD3D11Ctx) {
        // What the last frames bound holds the device: unbind it all so
        // that the device goes with the last reference.
        m_pD3D11Ctx->ClearState();
        m_pD3D11Ctx->Flush();
    }
    m_pD3D11Ctx.Reset();
    m_pD3D11Device.Reset();
    // Under the context lock, so that no open loads it again in between.
    FreeD3dcompiler();
}

bool LoadD3dcompiler() {
    if (g_bD3dcompilerLoaded.load(std::memory_order_acquire))
        return true;
    std::lock_guard<std::mutex> lock(g_d3dcompilerMutex);
    if (g_bD3dcompilerLoaded.load(std::memory_order_relaxed))
        return true;
    // The system's copy only: a library of that name beside the host or in
    // the current folder is never loaded.
    HMODULE library = LoadLibraryExA("d3dcompiler_47.dll", NULL, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!library) {
        D3DX11_LOG(2, "LoadD3dcompiler", "Load d3dcompiler_47 library failed.\n");
        return false;
    }
    s_fd3dcompile = reinterpret_cast<pD3DCompile>(
        reinterpret_cast<void*>(GetProcAddress(library, "D3DCompile")));
    if (!s_fd3dcompile) {
        D3DX11_LOG(2, "LoadD3dcompiler", "Load D3DCompile interface failed.\n");
        FreeLibrary(library);
        return false;
    }
    s_hD3dcompiler = library;
    g_bD3dcompilerLoaded.store(1, std::memory_order_release);
    return true;
}

void FreeD3dcompiler() {
    std::lock_guard<std::mutex> lock(g_d3dcompilerMutex);
    if (!s_hD3dcompiler)
        return;
    g_bD3dcompilerLoaded.store(0, std::memory_order_release);
    s_fd3dcompile = nullptr;
    FreeLibrary(s_hD3dcompiler);
    s_hD3dcompiler = nullptr;
}
