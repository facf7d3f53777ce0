// The Direct3D 11 back end: window attach, swap chain, crop quad, the frame
// road (10-bit copy, upload, draw, draw callback, present) and close.
#include "D3DX11Render.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "P10Reduce.h"
#include "TamoSystem.h"

namespace {

// The planes a frame must have before anything of it is uploaded.
bool IsFrameDrawable(const YUVFrameInfo& frame) {
    if (!frame.pData[0] || !frame.pData[1] || !frame.pData[2])
        return false;
    if (frame.nWidth[0] <= 0 || frame.nHeight[0] <= 0)
        return false;
    if (frame.nBitDepth == 10) {
        // The 8-bit copy packs each chroma plane at its own width, and the
        // upload reads half the luma size from it: smaller chroma planes
        // would be read past the end of the copy.
        int halfWidth = static_cast<int>(static_cast<unsigned int>(frame.nWidth[0]) >> 1);
        int halfHeight = static_cast<int>(static_cast<unsigned int>(frame.nHeight[0]) >> 1);
        for (int p = 1; p < 3; ++p) {
            if (frame.nWidth[p] < halfWidth || frame.nHeight[p] < halfHeight)
                return false;
        }
    }
    return true;
}

} // namespace

void GetClientSize(HWND hWnd, int* width, int* height) {
    RECT rect = {0, 0, 0, 0};
    GetClientRect(hWnd, &rect);
    *width = rect.right - rect.left;
    *height = rect.bottom - rect.top;
}

CD3D11Render::CD3D11Render()
    : m_pTexture{nullptr, nullptr, nullptr},
      m_pResourceView{nullptr, nullptr, nullptr},
      m_hWnd(nullptr),
      m_nWindowWidth(0),
      m_nWindowHeight(0),
      m_nTextureWidth(0),
      m_nTextureHeight(0),
      m_bAntiAlias(0),
      m_nMipLevels(1),
      m_pCallback(nullptr),
      m_pUserData(0),
      m_rcSource{0, 0, 0, 0},
      m_bFullFrame(0),
      m_pI420Buffer(nullptr),
      m_nI420BufferSize(0),
      m_nSourceTextureWidth(0),
      m_nSourceTextureHeight(0),
      m_bWindowLost(0),
      m_bSharedDeviceTaken(0) {}

CD3D11Render::~CD3D11Render() {
    Close();
    m_pPixelShader.Reset();
    m_pVertexShader.Reset();
    m_pVertexBuffer.Reset();
    m_pVertexLayout.Reset();
    ReleaseSwapChain();
    m_pSamplerState.Reset();
    if (m_bSharedDeviceTaken) {
        // Taken in Create, so the holder exists.
        CD3DX11ObjSingleton::GetInstance()->ReleaseD3DX11Obj(m_pD3D11Device, m_pD3D11Ctx);
        m_bSharedDeviceTaken = 0;
    }
    m_pD3D11Ctx.Reset();
    m_pD3D11Device.Reset();
}

int CD3D11Render::Init() {
    return 1;
}

int CD3D11Render::Close() {
    ReleasePlaneTextures();
    if (m_pI420Buffer) {
        delete[] m_pI420Buffer;
        m_pI420Buffer = nullptr;
    }
    m_nI420BufferSize = 0;
    return 0;
}

int CD3D11Render::AddWindow(HWND hWnd) {
    m_hWnd = hWnd;
    if (Create() < 0) {
        D3DX11_LOG(2, "CD3D11Render::AddWindow", "CD3D11Render AddWindow failed.\n");
        Close();
        return -1;
    }
    return 0;
}

int CD3D11Render::SetOption(int value) {
    return 0;
}

int CD3D11Render::SetCallback(RenderCallback callback, unsigned int userValue) {
    m_pCallback = callback;
    m_pUserData = userValue;
    return 0;
}

int CD3D11Render::AntiAliasEnable(int enable) {
    m_bAntiAlias = static_cast<unsigned char>(enable & 0xFF);
    return 0;
}

int CD3D11Render::Create() {
    static const char* const kFunc = "CD3D11Render::Create";
    if (!m_hWnd) {
        D3DX11_LOG(2, kFunc, "m_hWnd is NULL in Create.\n");
        return -1;
    }
    CD3DX11ObjSingleton* holder = CD3DX11ObjSingleton::GetInstance();
    // Without a holder there is no shared device to take.
    if (!holder)
        return -1;
    m_bSharedDeviceTaken = holder->CreateD3DX11Obj(m_pD3D11Device, m_pD3D11Ctx) == 0;
    if (SwapchainInit() != 0) {
        D3DX11_LOG(2, kFunc, "SwapchainInit failed in Create.\n");
        return -1;
    }
    GetClientSize(m_hWnd, &m_nWindowWidth, &m_nWindowHeight);
    return ShaderInit();
}

void CD3D11Render::ReleaseSwapChain() {
    CD3D11CtxLock lock;
    // The old back buffer may still be bound from the last frame: the swap
    // chain must not go while the context holds it (under Wine a new swap
    // chain then brought the process down). Every frame binds its own
    // target again. The view goes first: the swap chain lasts as long as a
    // view of its buffer does.
    if (m_pD3D11Ctx && (m_pSwapChain || m_pRenderTargetView))
        m_pD3D11Ctx->OMSetRenderTargets(0, NULL, NULL);
    m_pRenderTargetView.Reset();
    m_pSwapChain.Reset();
    m_pFactory.Reset();
}

int CD3D11Render::SwapchainInit() {
    static const char* const kFunc = "CD3D11Render::SwapchainInit";
    ReleaseSwapChain();
    if (!m_hWnd)
        D3DX11_LOG(2, kFunc, "m_hWnd is NULL in SwapchainInit.\n");

    DXGI_SWAP_CHAIN_DESC1 sd;
    std::memset(&sd, 0, sizeof(sd));
    sd.Width = 0;
    sd.Height = 0;
    sd.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    sd.Stereo = FALSE;
    sd.SampleDesc.Count = 1;
    sd.SampleDesc.Quality = 0xFFFFFFFF;
    sd.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    sd.BufferCount = 1;
    sd.Scaling = DXGI_SCALING_STRETCH;
    sd.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    sd.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
    // The draw callback paints through GDI on the back buffer.
    sd.Flags = DXGI_SWAP_CHAIN_FLAG_GDI_COMPATIBLE;

    // Factory, swap chain and view in one hold: under Wine, first opens on
    // several threads at once brought the process down when these ran
    // beside each other or beside another handle's frame.
    CD3D11CtxLock lock;
    HRESULT hr = CreateDXGIFactory(__uuidof(IDXGIFactory2),
                                   reinterpret_cast<void**>(m_pFactory.ReleaseAndGetAddressOf()));
    if (FAILED(hr)) {
        D3DX11_LOG_CALL(kFunc, "CreateDXGIFactory(__uuidof(IDXGIFactory2), (void**)&m_pFactory)", hr);
        return -1;
    }
    hr = m_pFactory->CreateSwapChainForHwnd(m_pD3D11Device.Get(), m_hWnd, &sd, NULL, NULL,
                                            m_pSwapChain.ReleaseAndGetAddressOf());
    if (FAILED(hr)) {
        D3DX11_LOG_CALL(kFunc,
                        "m_pFactory->CreateSwapChainForHwnd(m_pD3D11Device.Get(), "
                        "(HWND)m_hWnd, &sd, NULL, NULL, (IDXGISwapChain1**)(&m_pSwapChain))",
                        hr);
        return -1;
    }
    Microsoft::WRL::ComPtr<ID3D11Texture2D> pBackBuffer;
    hr = m_pSwapChain->GetBuffer(0, __uuidof(ID3D11Texture2D),
                                 reinterpret_cast<void**>(pBackBuffer.GetAddressOf()));
    if (FAILED(hr)) {
        D3DX11_LOG_CALL(kFunc,
                        "m_pSwapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), (LPVOID "
                        "*)pBackBuffer.GetAddressOf())",
                        hr);
        return -1;
    }
    hr = m_pD3D11Device->CreateRenderTargetView(pBackBuffer.Get(), NULL,
                                                m_pRenderTargetView.GetAddressOf());
    if (FAILED(hr)) {
        D3DX11_LOG_CALL(kFunc,
                        "m_pD3D11Device->CreateRenderTargetView(pBackBuffer.Get(), NULL, "
                        "m_pRenderTargetView.GetAddressOf())",
                        hr);
        return -1;
    }
    return 0;
}

int CD3D11Render::IsWindowSizeChanged() {
    int nWidth = 0;
    int nHeight = 0;
    GetClientSize(m_hWnd, &nWidth, &nHeight);
    if (nWidth == m_nWindowWidth && nHeight == m_nWindowHeight)
        return 0;
    D3DX11_LOG(4, "CD3D11Render::IsWindowSizeChanged",
               "Window Size Changed! nWidth:%d, m_nWindowWidth:%d, nHeight:%d, "
               "m_nWindowHeight:%d\n",
               nWidth, m_nWindowWidth, nHeight, m_nWindowHeight);
    m_nWindowWidth = nWidth;
    m_nWindowHeight = nHeight;
    return 1;
}

bool CD3D11Render::ResetVertexBuffers(const RECT* source) {
    QuadVertex vertices[8];
    if (!source) {
        FillQuadVertices(vertices, 0.0f, 0.0f, 1.0f, 1.0f);
    } else {
        const float width = static_cast<float>(m_nTextureWidth);
        const float height = static_cast<float>(m_nTextureHeight);
        FillQuadVertices(vertices, static_cast<float>(source->left) / width,
                         static_cast<float>(source->top) / height,
                         static_cast<float>(source->right) / width,
                         static_cast<float>(source->bottom) / height);
    }
    m_pVertexBuffer.Reset();
    D3D11_BUFFER_DESC bd;
    D3D11_SUBRESOURCE_DATA InitData;
    FillQuadBufferDesc(&bd, &InitData, vertices);
    HRESULT hr = m_pD3D11Device->CreateBuffer(&bd, &InitData, m_pVertexBuffer.GetAddressOf());
    if (FAILED(hr)) {
        D3DX11_LOG_CALL("CD3D11Render::ResetVertexBuffers",
                        "m_pD3D11Device->CreateBuffer(&bd, &InitData, &m_pVertexBuffer)", hr);
        return false;
    }
    return true;
}

bool CD3D11Render::CopyP10YUVToI420(YUVFrameInfo* frame) {
    // Sizes are at least 0 here (the render operation checked the frame);
    // 64-bit sums cannot wrap.
    std::uint64_t planeBytes[3];
    std::uint64_t need = 0;
    for (int p = 0; p < 3; ++p) {
        std::int64_t bytes = static_cast<std::int64_t>(frame->nWidth[p]) * frame->nHeight[p];
        planeBytes[p] = bytes > 0 ? static_cast<std::uint64_t>(bytes) : 0;
        need += planeBytes[p];
    }

    if (frame->nWidth[0] != m_nTextureWidth || frame->nHeight[0] != m_nTextureHeight ||
        !m_pI420Buffer || need > m_nI420BufferSize) {
        if (m_pI420Buffer) {
            delete[] m_pI420Buffer;
            m_pI420Buffer = nullptr;
        }
        m_nI420BufferSize = 0;
        if (need <= static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
            m_pI420Buffer = new (std::nothrow) unsigned char[static_cast<std::size_t>(need)];
        if (!m_pI420Buffer) {
            D3DX11_LOG(2, "CD3D11Render::CopyP10YUVToI420",
                       "CopyP10YUVToYV12 Failed. Out of memory.\n");
            return false;
        }
        m_nI420BufferSize = static_cast<std::size_t>(need);
    }

    unsigned char* output[3];
    output[0] = m_pI420Buffer;
    output[1] = output[0] + planeBytes[0];
    output[2] = output[1] + planeBytes[1];
    for (int p = 0; p < 3; ++p) {
        Framix::ReduceP10Plane(frame->pData[p], frame->nStride[p], frame->nWidth[p],
                               frame->nHeight[p], output[p]);
    }
    for (int p = 0; p < 3; ++p) {
        frame->pData[p] = output[p];
        frame->nStride[p] = frame->nWidth[p];
    }
    frame->nBitDepth = 8;
    return true;
}

int CD3D11Render::Render(YUVFrameInfo* frame, const RECT* source) {
    static const char* const kFunc = "CD3D11Render::Render";
    D3DX11_LOG(6, kFunc, "Enter Framix.D3D11 Render\n");
    if (!frame)
        return 0;
    if (!IsFrameDrawable(*frame))
        return 0;
    // The swap chain of a destroyed window is never drawn to or presented
    // again: doing so can bring the whole process down.
    if (m_bWindowLost || !CTamoSystem::IsWindow(m_hWnd)) {
        m_bWindowLost = 1;
        return -1;
    }

    if (frame->nBitDepth == 10 && !CopyP10YUVToI420(frame))
        return 0;

    // A rebuild that failed before left no swap chain or view: try again.
    if (IsWindowSizeChanged() == 1 || !m_pSwapChain || !m_pRenderTargetView) {
        if (SwapchainInit() != 0) {
            D3DX11_LOG(2, kFunc, "SwapchainInit Failed in Windows size Changed.\n");
            return -1;
        }
    }

    if (!m_pD3D11Device || !m_pD3D11Ctx)
        return 0;

    if (UpdateTexture(frame) != 0)
        return -1;

    // A missing buffer (a failed rebuild) is always rebuilt; a rectangle's
    // coordinates also follow a new video size.
    if (source) {
        if (!m_pVertexBuffer || m_bFullFrame || !EqualRect(source, &m_rcSource) ||
            m_nTextureWidth != m_nSourceTextureWidth ||
            m_nTextureHeight != m_nSourceTextureHeight) {
            if (!ResetVertexBuffers(source))
                return 0;
            m_rcSource = *source;
            m_nSourceTextureWidth = m_nTextureWidth;
            m_nSourceTextureHeight = m_nTextureHeight;
            m_bFullFrame = 0;
        }
    } else if (!m_bFullFrame || !m_pVertexBuffer) {
        if (!ResetVertexBuffers(NULL))
            return 0;
        m_bFullFrame = 1;
    }

    CD3D11CtxLock lock;

    const UINT stride = sizeof(QuadVertex);
    const UINT offset = 0;
    ID3D11Buffer* buffers[1] = {m_pVertexBuffer.Get()};
    m_pD3D11Ctx->IASetVertexBuffers(0, 1, buffers, &stride, &offset);
    m_pD3D11Ctx->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    m_pD3D11Ctx->ClearRenderTargetView(m_pRenderTargetView.Get(), black);
    ID3D11RenderTargetView* views[1] = {m_pRenderTargetView.Get()};
    m_pD3D11Ctx->OMSetRenderTargets(1, views, NULL);
    D3D11_VIEWPORT viewport;
    viewport.TopLeftX = 0.0f;
    viewport.TopLeftY = 0.0f;
    viewport.Width = static_cast<float>(m_nWindowWidth);
    viewport.Height = static_cast<float>(m_nWindowHeight);
    viewport.MinDepth = 0.0f;
    viewport.MaxDepth = 1.0f;
    m_pD3D11Ctx->RSSetViewports(1, &viewport);
    m_pD3D11Ctx->PSSetShaderResources(0, 3, m_pResourceView);
    m_pD3D11Ctx->Draw(6, 0);

    Microsoft::WRL::ComPtr<IDXGISurface1> pSurfaceForDC;
    HRESULT hr = m_pSwapChain->GetBuffer(0, __uuidof(IDXGISurface1),
                                         reinterpret_cast<void**>(pSurfaceForDC.GetAddressOf()));
    if (FAILED(hr)) {
        D3DX11_LOG_CALL(kFunc,
                        "m_pSwapChain->GetBuffer(0, __uuidof(IDXGISurface1), "
                        "(void**)(&pSurfaceForDC))",
                        hr);
        return -1;
    }

    if (m_pCallback && pSurfaceForDC) {
        HDC hDC = NULL;
        hr = pSurfaceForDC->GetDC(FALSE, &hDC);
        if (FAILED(hr))
            D3DX11_LOG(3, kFunc, "GetDC Error.hr:%x\n", static_cast<unsigned int>(hr));
        m_pCallback(m_hWnd, hDC, m_pUserData);
        pSurfaceForDC->ReleaseDC(NULL);
    }
    pSurfaceForDC.Reset();

    DXGI_PRESENT_PARAMETERS parameters;
    std::memset(&parameters, 0, sizeof(parameters));
    m_pSwapChain->Present1(0, 0, &parameters);
    return 1;
}
