// Steady-state cost of one frame through IWinDrawRenderEx against a plain
// Direct3D 11 loop in the same process that does the same work per frame:
// the same swap chain, plane textures, shaders and draw, three
// UpdateSubresource (plus GenerateMips when the module makes mip levels), a
// GetDC/ReleaseDC on the back buffer for the draw callback, Present1; for
// 10-bit frames also the reduction to 8 bits. The plain loop keeps the
// state that does not change bound once, as a hand-written player would.
//
// Rounds alternate between the two (and which one goes first) so that a
// slower stretch of the machine does not fall on one of them only; the best
// round of each counts. Needs Wine to report Windows 10 to this program.
#include <windows.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "D3DX11Render.h"
#include "Framix.h"
#include "P10Reduce.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr int kWarmUpFrames = 30;
// With the settle frames, each side draws 30 + 21 * (3 + 40) = 933 frames per case, of which 21 *
// 40 = 840 are timed.
constexpr int kRounds = 21;
constexpr int kFramesPerRound = 40;
// Untimed frames after a window is raised, so its expose work is done.
constexpr int kSettleFrames = 3;

// Both are even, so the chroma planes are exactly 960x540; Frame, the textures and the reduction
// buffers all derive their sizes from these two values.
constexpr int kVideoWidth = 1920;
constexpr int kVideoHeight = 1080;

// bitDepth selects the sample format and with it the reduction step; antiAlias goes both to the
// module and to ModuleMipLevels, so that the two sides work with the same number of levels.
struct BenchCase {
    const char* name;
    int bitDepth;
    int windowWidth;
    int windowHeight;
    int antiAlias;
};

// The first two cases differ only in sample depth, so comparing them shows what 10-bit input
// costs. The third is the only one that can lead to more than one mip level.
const BenchCase kCases[] = {
    {"(a) 1920x1080  8-bit -> 1280x720", 8, 1280, 720, 0},
    {"(b) 1920x1080 10-bit -> 1280x720", 10, 1280, 720, 0},
    {"(c) 1920x1080  8-bit -> 400x225 AA", 8, 400, 225, 1},
};

double Seconds() {
    // The counter's frequency is fixed while the system runs, so it is read once and later calls
    // cost only the counter query.
    static const LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void PumpMessages() {
    MSG msg;
    // Takes messages until the queue is empty and never waits for one, so it can be called between
    // timed stretches without blocking.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Asks the same export for the same version as TestWin10System, so both come to the same answer in
// this process. On anything but 10.0 CVideoRender would create the DirectDraw back end, and the
// comparison with a Direct3D 11 loop would mean nothing.
bool IsWindows10() {
    typedef void(WINAPI * GetVersionNumbers)(DWORD*, DWORD*, DWORD*);
    GetVersionNumbers get = reinterpret_cast<GetVersionNumbers>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "RtlGetNtVersionNumbers")));
    // Without the export the version counts as not Windows 10, as it does in the module.
    if (!get)
        return false;
    DWORD major = 0, minor = 0, build = 0;
    get(&major, &minor, &build);
    return major == 10 && minor == 0;
}

std::string ProgramFolder() {
    char path[MAX_PATH] = {0};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string text(path);
    // Keeps the trailing separator, so a file name can be appended directly: "C:\bench\run.exe"
    // gives "C:\bench\". Without a separator find_last_of returns npos, npos + 1 wraps to 0 and
    // the result is empty.
    return text.substr(0, text.find_last_of("\\/") + 1);
}

// ---- The draw callback: nothing drawn, only counted ---------------------

// Frames whose callback got a device context, per user value (0 module,
// 1 plain loop): a comparison without the GDI path on both sides is void.
long g_callbackDCs[2] = {0, 0};

// Called by the module through its callback and by PlainLoop::Render directly, so both sides pay
// for the same call. A frame without a device context is left uncounted, which RunCase notices
// when it compares the counts with the frames drawn.
int WINAPI TrivialDraw(HWND, HDC hDC, unsigned int userValue) {
    if (hDC && userValue < 2)
        ++g_callbackDCs[userValue];
    return 0;
}

// ---- The module, loaded from this program's folder ---------------------

struct Module {
    // The pointers below lead into this library and are valid only while it is loaded; nothing
    // here unloads it, so they last until the program ends.
    HMODULE library = nullptr;
    void*(WINAPI* open)(HWND) = nullptr;
    int(WINAPI* close)(void*) = nullptr;
    int(WINAPI* setCallback)(void*, RenderCallback, unsigned int) = nullptr;
    int(WINAPI* renderEx)(void*, YUVFrameInfo*, const RECT*, int) = nullptr;
    int(WINAPI* antiAlias)(void*, int) = nullptr;

    // F is deduced from the member passed in, so the member's declaration alone fixes calling
    // convention and parameters. The compiler cannot compare it with the export: a changed
    // signature in the module must be changed here by hand.
    template <typename F>
    bool Find(F& function, const char* name) {
        function = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library, name)));
        return function != nullptr;
    }

    bool Load() {
        // By full path: never whatever the search order finds first.
        library = LoadLibraryA((ProgramFolder() + "Framix.dll").c_str());
        if (!library)
            return false;
        // Stops at the first missing export and leaves the later pointers null, so none may be
        // called after a false result.
        return Find(open, "IWinDrawOpen") && Find(close, "IWinDrawClose") &&
               Find(setCallback, "IWinSetRenderCallback") && Find(renderEx, "IWinDrawRenderEx") &&
               Find(antiAlias, "IWinAntiAliasEnable");
    }
};

// ---- Windows --------------------------------------------------------------

HWND MakeWindow(int width, int height) {
    // The class can be registered only once per process, so the atom is kept across calls. If
    // registration fails it stays 0, the window creation below fails too, and the caller sees a
    // null handle.
    static ATOM atom = 0;
    if (!atom) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "FramixFrameBenchWindow";
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        atom = RegisterClassA(&wc);
    }
    // A popup's client area is the whole window.
    HWND hWnd = CreateWindowExA(0, "FramixFrameBenchWindow", "d3d11 frame bench", WS_POPUP, 0, 0,
                                width, height, nullptr, nullptr, GetModuleHandleA(nullptr),
                                nullptr);
    if (hWnd) {
        // Shown without taking the focus; the pump then lets the window handle its first messages
        // before anything draws to it.
        ShowWindow(hWnd, SW_SHOWNOACTIVATE);
        PumpMessages();
    }
    return hWnd;
}

// Both windows sit at the same place; the one being timed is on top, so
// each presents to a fully visible window.
void Raise(HWND hWnd) {
    // Only the stacking order changes: position, size and activation are kept by the flags.
    SetWindowPos(hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    PumpMessages();
}

// ---- Frames -------------------------------------------------------------

// One I420 frame, packed planes; 10-bit samples in little-endian words.
struct Frame {
    std::vector<unsigned char> planes[3];
    // Its pointers lead into planes above. A copy of info stays usable while this Frame lives, but
    // a copied Frame would still point at the planes of the first one.
    YUVFrameInfo info;

    explicit Frame(int bitDepth) {
        std::memset(&info, 0, sizeof(info));
        const int bytesPerSample = bitDepth == 10 ? 2 : 1;
        // A fixed start value gives the same picture in every run and for every case of the same
        // depth, so timings can be compared between runs.
        std::uint32_t noise = 12345;
        for (int p = 0; p < 3; ++p) {
            const int width = p == 0 ? kVideoWidth : kVideoWidth / 2;
            const int height = p == 0 ? kVideoHeight : kVideoHeight / 2;
            planes[p].resize(static_cast<std::size_t>(width) * height * bytesPerSample);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    noise = noise * 1664525u + 1013904223u;
                    // A diagonal gradient plus noise from 0 to 15, wrapped to a byte: x = 100, y =
                    // 10 and noise 5 give 300 + 20 + 5 = 325, stored as 69.
                    const unsigned value = (x * 3 + y * 2 + (noise >> 28)) & 0xFF;
                    const std::size_t at = static_cast<std::size_t>(y) * width + x;
                    if (bytesPerSample == 2) {
                        // The 8-bit value sits in bits 2 to 9 with two noise bits below, so the
                        // reduction gives the value back: 200 with low bits 3 is 803, or 0x323,
                        // stored as 0x23 0x03, and dropping the two low bits returns 200.
                        const unsigned word = (value << 2) | (noise >> 30);
                        planes[p][2 * at] = static_cast<unsigned char>(word);
                        planes[p][2 * at + 1] = static_cast<unsigned char>(word >> 8);
                    } else {
                        planes[p][at] = static_cast<unsigned char>(value);
                    }
                }
            }
            info.pData[p] = planes[p].data();
            // The stride is in bytes but the width in samples: a 10-bit luma row has stride 3840
            // and width 1920.
            info.nStride[p] = width * bytesPerSample;
            info.nWidth[p] = width;
            info.nHeight[p] = height;
        }
        info.nBitDepth = bitDepth;
    }
};

// The module's mip-level rule: with anti-aliasing on and the window at most
// half the desktop in one direction, one level per halving while the
// picture is still larger than the window, at most 5.
int ModuleMipLevels(int antiAlias, int windowWidth, int windowHeight, int width, int height) {
    if (!antiAlias)
        return 1;
    RECT desktop = {0, 0, 0, 0};
    GetClientRect(GetDesktopWindow(), &desktop);
    // Both directions must exceed half the desktop to rule levels out. On a 1920x1080 desktop a
    // 1000x500 window still goes on, as 500 is not above 540.
    if (windowWidth > (desktop.right - desktop.left) / 2 &&
        windowHeight > (desktop.bottom - desktop.top) / 2)
        return 1;
    int k = 0;
    // For 1920x1080 and a 400x225 window the size goes to 960x540, 480x270 and 240x135, where the
    // loop ends with k = 3. Three levels are 1920, 960 and 480 wide, so the smallest is still
    // larger than the window.
    while (k < 5 && windowWidth < width && windowHeight < height) {
        ++k;
        width /= 2;
        height /= 2;
    }
    // Never 0, because a texture created with MipLevels 0 gets the full chain down to 1x1.
    return k == 0 ? 1 : k;
}

// ---- The plain loop -----------------------------------------------------

#define CHECK_HR(call)                                                        \
    do {                                                                      \
        HRESULT hr_ = (call);                                                 \
        if (FAILED(hr_)) {                                                    \
            std::printf("d3d11_frame_bench: %s failed: %08lx\n", #call,       \
                        static_cast<unsigned long>(hr_));                     \
            return false;                                                     \
        }                                                                     \
    } while (0)

// The hand-written contender. Init creates every object and binds the state that stays the same;
// Render then only uploads, draws, runs the callback and presents. Render may be called only after
// Init has returned true, and the window has to outlive the object, since the swap chain presents
// to it.
class PlainLoop {
public:
    ~PlainLoop() {
        // The device goes before the factory that made the swap chain: the
        // other way round crashes Wine's last device release.
        for (int p = 0; p < 3; ++p) {
            // Resetting an empty ComPtr does nothing, so this also cleans up after an Init that
            // stopped halfway.
            m_views[p].Reset();
            m_textures[p].Reset();
        }
        m_sampler.Reset();
        m_vertexBuffer.Reset();
        m_layout.Reset();
        m_ps.Reset();
        m_vs.Reset();
        m_surface.Reset();
        m_rtv.Reset();
        m_swapChain.Reset();
        m_ctx.Reset();
        m_device.Reset();
        m_factory.Reset();
        // Unloaded last; the blobs the compiler returned were local to Init and are already
        // released.
        if (m_compiler)
            FreeLibrary(m_compiler);
    }

    // Runs once per object: GetAddressOf hands out the raw slot without releasing what it holds,
    // so a second call would leak the first set of objects. CHECK_HR returns false at the first
    // failure and leaves the rest empty for the destructor.
    bool Init(HWND hWnd, int windowWidth, int windowHeight, int mipLevels) {
        m_hWnd = hWnd;
        m_mipLevels = mipLevels;

        const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                            D3D_FEATURE_LEVEL_10_0};
        CHECK_HR(D3D11CreateDevice(NULL, D3D_DRIVER_TYPE_HARDWARE, NULL, 0, levels, 3,
                                   D3D11_SDK_VERSION, m_device.GetAddressOf(), NULL,
                                   m_ctx.GetAddressOf()));

        DXGI_SWAP_CHAIN_DESC1 sd;
        // Width and Height stay 0, which makes DXGI take the back buffer's size from the window's
        // client area.
        std::memset(&sd, 0, sizeof(sd));
        sd.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
        sd.SampleDesc.Count = 1;
        sd.SampleDesc.Quality = 0xFFFFFFFF;
        sd.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        sd.BufferCount = 1;
        sd.Scaling = DXGI_SCALING_STRETCH;
        sd.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
        sd.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
        // Render calls GetDC on the back buffer, which works only on a swap chain created with
        // this flag and in a GDI-compatible format such as the BGRA one above.
        sd.Flags = DXGI_SWAP_CHAIN_FLAG_GDI_COMPATIBLE;
        CHECK_HR(CreateDXGIFactory(__uuidof(IDXGIFactory2),
                                   reinterpret_cast<void**>(m_factory.GetAddressOf())));
        CHECK_HR(m_factory->CreateSwapChainForHwnd(m_device.Get(), hWnd, &sd, NULL, NULL,
                                                 m_swapChain.GetAddressOf()));
        ComPtr<ID3D11Texture2D> backBuffer;
        CHECK_HR(m_swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D),
                                        reinterpret_cast<void**>(backBuffer.GetAddressOf())));
        CHECK_HR(m_device->CreateRenderTargetView(backBuffer.Get(), NULL, m_rtv.GetAddressOf()));
        // One buffer with a discarding swap effect: buffer 0 stays the same.
        CHECK_HR(m_swapChain->GetBuffer(0, __uuidof(IDXGISurface1),
                                        reinterpret_cast<void**>(m_surface.GetAddressOf())));

        // The system's compiler, as the module loads it.
        m_compiler = LoadLibraryExA("d3dcompiler_47.dll", NULL, LOAD_LIBRARY_SEARCH_SYSTEM32);
        pD3DCompile compile = m_compiler
                                  ? reinterpret_cast<pD3DCompile>(reinterpret_cast<void*>(
                                        GetProcAddress(m_compiler, "D3DCompile")))
                                  : nullptr;
        // One test covers both a library that did not load and a missing export.
        if (!compile) {
            std::printf("d3d11_frame_bench: no D3DCompile in the system's d3dcompiler_47.dll\n");
            return false;
        }
        // The module passes the text's size with its terminating zero.
        const SIZE_T shaderSize = std::strlen(Shader_YUV2RGB) + 1;
        // The vertex shader's blob is needed beyond creating the shader: CreateInputLayout checks
        // the layout against the input signature stored in it.
        ComPtr<ID3DBlob> vsBlob, psBlob;
        CHECK_HR(compile(Shader_YUV2RGB, shaderSize, NULL, NULL, NULL, "VS", "vs_5_0",
                         D3DCOMPILE_ENABLE_STRICTNESS, 0, vsBlob.GetAddressOf(), NULL));
        CHECK_HR(compile(Shader_YUV2RGB, shaderSize, NULL, NULL, NULL, "PS", "ps_5_0",
                         D3DCOMPILE_ENABLE_STRICTNESS, 0, psBlob.GetAddressOf(), NULL));
        CHECK_HR(m_device->CreateVertexShader(vsBlob->GetBufferPointer(), vsBlob->GetBufferSize(),
                                              NULL, m_vs.GetAddressOf()));
        CHECK_HR(m_device->CreatePixelShader(psBlob->GetBufferPointer(), psBlob->GetBufferSize(),
                                             NULL, m_ps.GetAddressOf()));
        // Four floats of position fill bytes 0 to 15, so the two texture coordinates start at byte
        // 16. The offsets must agree with QuadVertex, whose size is the stride bound below.
        const D3D11_INPUT_ELEMENT_DESC layout[] = {
            {"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 16, D3D11_INPUT_PER_VERTEX_DATA, 0},
        };
        CHECK_HR(m_device->CreateInputLayout(layout, 2, vsBlob->GetBufferPointer(),
                                             vsBlob->GetBufferSize(), m_layout.GetAddressOf()));

        QuadVertex vertices[8];
        FillQuadVertices(vertices, 0.0f, 0.0f, 1.0f, 1.0f);
        D3D11_BUFFER_DESC bd;
        D3D11_SUBRESOURCE_DATA initData;
        FillQuadBufferDesc(&bd, &initData, vertices);
        CHECK_HR(m_device->CreateBuffer(&bd, &initData, m_vertexBuffer.GetAddressOf()));

        D3D11_SAMPLER_DESC sampDesc;
        std::memset(&sampDesc, 0, sizeof(sampDesc));
        sampDesc.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
        sampDesc.AddressU = D3D11_TEXTURE_ADDRESS_WRAP;
        sampDesc.AddressV = D3D11_TEXTURE_ADDRESS_WRAP;
        sampDesc.AddressW = D3D11_TEXTURE_ADDRESS_WRAP;
        sampDesc.MaxAnisotropy = 1;
        sampDesc.ComparisonFunc = D3D11_COMPARISON_NEVER;
        // The widest possible range, so the sampler may use every level the view offers.
        sampDesc.MinLOD = -FLT_MAX;
        sampDesc.MaxLOD = FLT_MAX;
        CHECK_HR(m_device->CreateSamplerState(&sampDesc, m_sampler.GetAddressOf()));

        D3D11_TEXTURE2D_DESC td;
        std::memset(&td, 0, sizeof(td));
        td.MipLevels = mipLevels;
        td.ArraySize = 1;
        td.Format = DXGI_FORMAT_R8_UNORM;
        td.SampleDesc.Count = 1;
        td.Usage = D3D11_USAGE_DEFAULT;
        td.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        // GenerateMips needs the texture to be bindable as a render target as well as a shader
        // resource, and to carry the misc flag. With a single level none of this is needed, and
        // Render skips the call.
        if (mipLevels > 1) {
            td.BindFlags |= D3D11_BIND_RENDER_TARGET;
            td.MiscFlags = D3D11_RESOURCE_MISC_GENERATE_MIPS;
        }
        D3D11_SHADER_RESOURCE_VIEW_DESC srvd;
        std::memset(&srvd, 0, sizeof(srvd));
        srvd.Format = DXGI_FORMAT_R8_UNORM;
        srvd.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
        // The view spans all levels: GenerateMips fills the levels of the view it is given, and
        // the shader can read only those.
        srvd.Texture2D.MipLevels = mipLevels;
        for (int p = 0; p < 3; ++p) {
            td.Width = p == 0 ? kVideoWidth : kVideoWidth >> 1;
            td.Height = p == 0 ? kVideoHeight : kVideoHeight >> 1;
            CHECK_HR(m_device->CreateTexture2D(&td, NULL, m_textures[p].GetAddressOf()));
            CHECK_HR(m_device->CreateShaderResourceView(m_textures[p].Get(), &srvd,
                                                        m_views[p].GetAddressOf()));
        }

        // What stays bound from frame to frame.
        m_ctx->VSSetShader(m_vs.Get(), NULL, 0);
        m_ctx->PSSetShader(m_ps.Get(), NULL, 0);
        m_ctx->IASetInputLayout(m_layout.Get());
        ID3D11SamplerState* samplers[1] = {m_sampler.Get()};
        m_ctx->PSSetSamplers(0, 1, samplers);
        const UINT stride = sizeof(QuadVertex);
        const UINT offset = 0;
        ID3D11Buffer* buffers[1] = {m_vertexBuffer.Get()};
        m_ctx->IASetVertexBuffers(0, 1, buffers, &stride, &offset);
        m_ctx->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        // Covers the whole window, so the scaling from the video's size to the window's happens
        // while the textures are sampled.
        D3D11_VIEWPORT viewport = {0.0f, 0.0f, static_cast<float>(windowWidth),
                                   static_cast<float>(windowHeight), 0.0f, 1.0f};
        m_ctx->RSSetViewports(1, &viewport);
        // Slots 0 to 2 follow the plane order of the frame: the full-size plane first, then the
        // two half-size ones.
        ID3D11ShaderResourceView* views[3] = {m_views[0].Get(), m_views[1].Get(),
                                              m_views[2].Get()};
        m_ctx->PSSetShaderResources(0, 3, views);

        for (int p = 0; p < 3; ++p) {
            const int width = p == 0 ? kVideoWidth : kVideoWidth / 2;
            const int height = p == 0 ? kVideoHeight : kVideoHeight / 2;
            // Sized once here so that no frame allocates. Render writes nWidth * nHeight bytes
            // into each, so a 10-bit frame must not be larger than the fixed video size.
            m_eight[p].resize(static_cast<std::size_t>(width) * height);
        }
        return true;
    }

    // One frame; false when a call fails.
    bool Render(const YUVFrameInfo& frame) {
        const unsigned char* data[3];
        UINT pitch[3];
        for (int p = 0; p < 3; ++p) {
            // A 10-bit plane is reduced first, and its output rows are packed, so the pitch
            // becomes the width: 1920 instead of the source's 3840. An 8-bit plane is uploaded
            // straight from the frame with its own stride.
            if (frame.nBitDepth == 10) {
                Framix::ReduceP10Plane(frame.pData[p], frame.nStride[p], frame.nWidth[p],
                                       frame.nHeight[p], m_eight[p].data());
                data[p] = m_eight[p].data();
                pitch[p] = static_cast<UINT>(frame.nWidth[p]);
            } else {
                data[p] = frame.pData[p];
                pitch[p] = static_cast<UINT>(frame.nStride[p]);
            }
        }
        for (int p = 0; p < 3; ++p) {
            // The null box replaces all of level 0. The data is copied before the call returns, so
            // the reduction buffers can be written again for the next frame.
            m_ctx->UpdateSubresource(m_textures[p].Get(), 0, NULL, data[p], pitch[p], 0);
            if (m_mipLevels > 1)
                m_ctx->GenerateMips(m_views[p].Get());
        }
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        m_ctx->ClearRenderTargetView(m_rtv.Get(), black);
        // GetDC unbinds the target: bind it again every frame.
        ID3D11RenderTargetView* targets[1] = {m_rtv.Get()};
        m_ctx->OMSetRenderTargets(1, targets, NULL);
        // Six vertices of a triangle list: the two triangles of one quad.
        m_ctx->Draw(6, 0);

        HDC hDC = NULL;
        // FALSE keeps the contents, so a callback would draw on top of the picture just rendered.
        if (FAILED(m_surface->GetDC(FALSE, &hDC)))
            return false;
        TrivialDraw(m_hWnd, hDC, 1);
        // Must come before Present1, as Direct3D may not use the surface while its device context
        // is out. The null rectangle marks the whole surface as changed.
        m_surface->ReleaseDC(NULL);

        DXGI_PRESENT_PARAMETERS parameters;
        std::memset(&parameters, 0, sizeof(parameters));
        // The sync interval 0 presents without waiting for a vertical blank; with 1 the loop would
        // measure the display's refresh rate instead of the work.
        return SUCCEEDED(m_swapChain->Present1(0, 0, &parameters));
    }

private:
    // Kept only to be passed to the draw callback.
    HWND m_hWnd = nullptr;
    int m_mipLevels = 1;
    HMODULE m_compiler = nullptr;
    ComPtr<IDXGIFactory2> m_factory;
    ComPtr<ID3D11Device> m_device;
    ComPtr<ID3D11DeviceContext> m_ctx;
    ComPtr<IDXGISwapChain1> m_swapChain;
    ComPtr<ID3D11RenderTargetView> m_rtv;
    ComPtr<IDXGISurface1> m_surface;
    ComPtr<ID3D11VertexShader> m_vs;
    ComPtr<ID3D11PixelShader> m_ps;
    ComPtr<ID3D11InputLayout> m_layout;
    ComPtr<ID3D11Buffer> m_vertexBuffer;
    ComPtr<ID3D11SamplerState> m_sampler;
    ComPtr<ID3D11Texture2D> m_textures[3];
    ComPtr<ID3D11ShaderResourceView> m_views[3];
    // The 8-bit copies of the three planes, overwritten by each 10-bit frame.
    std::vector<unsigned char> m_eight[3];
};

// ---- One case -------------------------------------------------------------

struct Result {
    // The fastest round of each side, in milliseconds per frame.
    double moduleBest, plainBest;
    // The middle of the per-round ratios: round pairs run back to back, so
    // this shows how far the machine's load moved the best figures.
    double roundRatioMedian;
    int mipLevels;
};

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty. An even
// count averages the middle two: 0.9, 1.0, 1.2 and 1.5 give 1.1.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Gives each contender its own window of the same size, warms both up, times them in alternating
// rounds and fills result only when every frame succeeded and every callback got a device context.
bool RunCase(Module& module, const BenchCase& bench, Result* result) {
    HWND moduleWindow = MakeWindow(bench.windowWidth, bench.windowHeight);
    HWND plainWindow = MakeWindow(bench.windowWidth, bench.windowHeight);
    if (!moduleWindow || !plainWindow) {
        std::printf("d3d11_frame_bench: cannot create the windows\n");
        return false;
    }

    bool ok = true;
    void* handle = module.open(moduleWindow);
    // Released while its window still exists, as the module's handle is.
    std::unique_ptr<PlainLoop> plain(new PlainLoop());
    const int mipLevels = ModuleMipLevels(bench.antiAlias, bench.windowWidth, bench.windowHeight,
                                          kVideoWidth, kVideoHeight);
    if (!handle) {
        std::printf("d3d11_frame_bench: IWinDrawOpen failed\n");
        ok = false;
    } else if (!plain->Init(plainWindow, bench.windowWidth, bench.windowHeight, mipLevels)) {
        ok = false;
    }

    if (ok) {
        // User value 0 books the module's callbacks in g_callbackDCs[0]; the plain loop passes 1.
        module.setCallback(handle, TrivialDraw, 0);
        module.antiAlias(handle, bench.antiAlias);

        Frame frame(bench.bitDepth);
        const RECT whole = {0, 0, kVideoWidth, kVideoHeight};
        // The module rewrites a 10-bit descriptor to its 8-bit copy: every
        // frame starts from the caller's own.
        auto moduleFrame = [&]() {
            YUVFrameInfo info = frame.info;
            return module.renderEx(handle, &info, &whole, 0) == 1;
        };
        auto plainFrame = [&]() { return plain->Render(frame.info); };

        long frames[2] = {0, 0};
        // Draws count frames and stops at the first that fails. The total grows only after a
        // complete batch, which is enough because any failure ends the case before the totals are
        // compared.
        auto run = [&](int which, int count, const auto& one) {
            for (int i = 0; i < count; ++i) {
                if (!one())
                    return false;
            }
            frames[which] += count;
            return true;
        };
        // Returns milliseconds per frame, or -1 when a frame fails. Raising the window and the
        // settle frames stay outside the clock, but those frames still count towards the totals.
        auto timed = [&](HWND window, int which, const auto& one) {
            Raise(window);
            if (!run(which, kSettleFrames, one))
                return -1.0;
            const double start = Seconds();
            if (!run(which, kFramesPerRound, one))
                return -1.0;
            // 0.08 seconds for 40 frames give 2 ms per frame.
            return (Seconds() - start) * 1000.0 / kFramesPerRound;
        };

        // The counters are global and outlive a case, while frames starts at 0 each time, so both
        // must start together.
        g_callbackDCs[0] = g_callbackDCs[1] = 0;
        Raise(moduleWindow);
        ok = run(0, kWarmUpFrames, moduleFrame);
        Raise(plainWindow);
        ok = ok && run(1, kWarmUpFrames, plainFrame);

        std::vector<double> moduleMs, plainMs;
        for (int round = 0; ok && round < kRounds; ++round) {
            double m, p;
            // Even rounds start with the module, odd rounds with the plain loop, so neither always
            // gains or loses by going first.
            if (round % 2 == 0) {
                m = timed(moduleWindow, 0, moduleFrame);
                p = timed(plainWindow, 1, plainFrame);
            } else {
                p = timed(plainWindow, 1, plainFrame);
                m = timed(moduleWindow, 0, moduleFrame);
            }
            // A measured time cannot be below 0, so the sign alone tells a failure.
            if (m < 0 || p < 0) {
                ok = false;
                break;
            }
            // Both lists grow together, so equal indices belong to the same round; the ratios
            // below depend on that.
            moduleMs.push_back(m);
            plainMs.push_back(p);
        }
        if (!ok) {
            std::printf("d3d11_frame_bench: a frame failed (module or plain loop)\n");
        } else if (g_callbackDCs[0] != frames[0] || g_callbackDCs[1] != frames[1]) {
            std::printf("d3d11_frame_bench: the draw callback got no device context "
                        "(module %ld of %ld frames, plain %ld of %ld)\n",
                        g_callbackDCs[0], frames[0], g_callbackDCs[1], frames[1]);
            ok = false;
        } else {
            // The two minima may come from different rounds, so their ratio can differ from every
            // single round's; the median below is taken over ratios within a round.
            result->moduleBest = *std::min_element(moduleMs.begin(), moduleMs.end());
            result->plainBest = *std::min_element(plainMs.begin(), plainMs.end());
            std::vector<double> ratios;
            for (std::size_t i = 0; i < moduleMs.size(); ++i)
                ratios.push_back(moduleMs[i] / plainMs[i]);
            result->roundRatioMedian = Median(ratios);
            result->mipLevels = mipLevels;
        }
    }

    // Reached after failures too. Both renderers are released before the windows they present to
    // are destroyed.
    if (handle)
        module.close(handle);
    plain.reset();
    DestroyWindow(plainWindow);
    DestroyWindow(moduleWindow);
    PumpMessages();
    return ok;
}

// What an open costs when the last handle's close released the shared
// device (the open creates the device and loads the compiler again) against
// an open beside a handle that keeps them: open, one frame, close, in
// alternating rounds; the best round of each counts.
bool RunOpenCost(Module& module) {
    constexpr int kOpenRounds = 9;
    constexpr int kOpensPerRound = 4;
    HWND keeperWindow = MakeWindow(64, 64);
    HWND window = MakeWindow(320, 180);
    if (!keeperWindow || !window)
        return false;
    Frame frame(8);
    bool ok = true;
    // Returns the mean milliseconds of one open, frame and close. It shares ok by reference: after
    // a failure no further open is made, and the time returned is dropped because RunOpenCost then
    // returns false.
    auto opens = [&]() {
        const double start = Seconds();
        for (int i = 0; ok && i < kOpensPerRound; ++i) {
            void* handle = module.open(window);
            YUVFrameInfo info = frame.info;
            // The descriptor is copied afresh for each open, so nothing the module writes into it
            // reaches the next one.
            ok = handle && module.renderEx(handle, &info, nullptr, 0) == 1;
            if (handle)
                module.close(handle);
        }
        PumpMessages();
        return (Seconds() - start) * 1000.0 / kOpensPerRound;
    };
    double alone = DBL_MAX, beside = DBL_MAX;
    for (int round = 0; ok && round < kOpenRounds; ++round) {
        // Measured while no other handle is open, so each close inside releases the shared device
        // and each open has to create it again. This relies on RunCase having closed its handles.
        alone = std::min(alone, opens());
        void* keeper = module.open(keeperWindow);
        ok = ok && keeper;
        // The keeper holds the device during these opens, so what remains is the cost of the
        // handle itself.
        beside = std::min(beside, opens());
        // Closed before the next round, otherwise that round's first measurement would find the
        // device still alive.
        if (keeper)
            module.close(keeper);
    }
    DestroyWindow(window);
    DestroyWindow(keeperWindow);
    PumpMessages();
    if (!ok)
        return false;
    std::printf("  open + frame + close, best of %d rounds x %d:\n", kOpenRounds, kOpensPerRound);
    std::printf("    device created anew %8.3f ms, device kept by another handle %8.3f ms, "
                "ratio %6.3f\n",
                alone, beside, alone / beside);
    return true;
}

} // namespace

int main() {
    if (!IsWindows10()) {
        std::printf("d3d11_frame_bench: this program does not see Windows 10, so the module "
                    "would not draw through Direct3D 11; set the Wine AppDefaults Version of "
                    "d3d11_frame_bench.exe to win10\n");
        return 1;
    }
    Module module;
    if (!module.Load()) {
        std::printf("d3d11_frame_bench: cannot load Framix.dll from %s\n",
                    ProgramFolder().c_str());
        return 1;
    }

    std::printf("d3d11_frame_bench: IWinDrawRenderEx against a plain Direct3D 11 loop\n");
    std::printf("  (%d warm-up frames, best of %d rounds x %d frames, alternating)\n",
                kWarmUpFrames, kRounds, kFramesPerRound);
    std::printf("  %-36s %4s %15s %14s %7s %13s\n", "case", "mips", "module ms/frame",
                "plain ms/frame", "ratio", "round median");
    // Flushed here and after every case, so finished lines are visible while the next case runs,
    // even when the output goes to a file.
    std::fflush(stdout);
    int status = 0;
    for (const BenchCase& bench : kCases) {
        Result r = {};
        if (!RunCase(module, bench, &r)) {
            std::printf("  %-36s failed\n", bench.name);
            // A failed case is remembered in the exit status, but the remaining cases still run.
            status = 1;
            continue;
        }
        std::printf("  %-36s %4d %15.3f %14.3f %7.3f %13.3f\n", bench.name, r.mipLevels,
                    r.moduleBest, r.plainBest, r.moduleBest / r.plainBest, r.roundRatioMedian);
        std::fflush(stdout);
    }
    // The goal is only printed: a ratio above it does not change the exit status, which reports
    // failures to run.
    std::printf("  goal: ratio module / plain <= 1.05\n");
    std::fflush(stdout);
    if (!RunOpenCost(module)) {
        std::printf("  open cost: an open, frame or close failed\n");
        status = 1;
    }
    return status;
}
