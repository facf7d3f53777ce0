// The Direct3D 11 back end: one swap chain per window, three plane
// textures, a YUV-to-RGB pixel shader compiled at run time, and the device
// and immediate context shared by every handle of the process.
#pragma once

#include <windows.h>
#include <d3d11.h>
#include <d3dcompiler.h>
#include <dxgi1_2.h>
#include <wrl/client.h>

#include <atomic>
#include <cstddef>
#include <mutex>

#include "ITamoVideoRender.h"
#include "RenderLog.h"
#include "TamoMutex.h"

// Every line of the back end names this source, whichever file logs it.
#define D3DX11_SOURCE "Src\\D3DX11Render"
#define D3DX11_LOG(level, func, format, ...) VEXLO_LOG(D3DX11_SOURCE, level, func, format, ##__VA_ARGS__)
// A failed Direct3D, DXGI or compiler call: its text and result code.
#define D3DX11_LOG_CALL(func, call, hr) \
    D3DX11_LOG(2, func, "%s error,err code:%lx\n", call, (unsigned long)(hr))

// Serialises the creation of the shared device and every use of its
// immediate context. Not recursive: take it through CD3D11CtxLock.
extern std::mutex g_d3d11CtxMutex;
// The thread that holds g_d3d11CtxMutex, 0 while nobody does.
extern std::atomic<DWORD> g_d3d11CtxOwner;

// True on the thread that holds g_d3d11CtxMutex: there only inside a draw
// callback, which may call the exports again.
bool IsD3D11CtxHeldByCaller();

// Holds g_d3d11CtxMutex for its lifetime. On a thread that holds it already
// (a draw callback that closes another handle) it takes nothing and leaves
// the lock to its outer holder.
class CD3D11CtxLock {
public:
    CD3D11CtxLock();
    ~CD3D11CtxLock();

    CD3D11CtxLock(const CD3D11CtxLock&) = delete;
    CD3D11CtxLock& operator=(const CD3D11CtxLock&) = delete;

private:
    bool m_bLocked;
};
// Guards loading the compiler library. Not recursive.
extern std::mutex g_d3dcompilerMutex;

extern pD3DCompile s_fd3dcompile;
extern std::atomic<unsigned char> g_bD3dcompilerLoaded;

// Loads "d3dcompiler_47.dll" when it is not loaded; true when s_fd3dcompile
// can be called.
bool LoadD3dcompiler();
// Unloads it again; the next LoadD3dcompiler loads it anew.
void FreeD3dcompiler();

// The HLSL source of the vertex and pixel shaders ("VS", "PS").
extern const char Shader_YUV2RGB[];

// One vertex of the quad: position (x, y, z, w) and texture coordinate.
struct QuadVertex {
    float pos[4];
    float tex[2];
};

// Holds the one device and immediate context of the process while any
// handle uses them. The last handle to give them back releases them and the
// compiler library, so that nothing of the module stays behind when it is
// unloaded (releasing there, under the loader lock, could wait for the
// driver's threads forever); the next open creates them anew.
class CD3DX11ObjSingleton {
public:
    CD3DX11ObjSingleton() : m_nUsers(0) {}

    // Null when the holder cannot be allocated.
    static CD3DX11ObjSingleton* GetInstance();

    // Hands out references to the shared device and context, creating them
    // when no handle holds them. 0, or -1 when the device cannot be created
    // (the caller then holds nothing to give back).
    int CreateD3DX11Obj(Microsoft::WRL::ComPtr<ID3D11Device>& device,
                        Microsoft::WRL::ComPtr<ID3D11DeviceContext>& context);
    // Gives back what CreateD3DX11Obj handed out and empties the caller's
    // references.
    void ReleaseD3DX11Obj(Microsoft::WRL::ComPtr<ID3D11Device>& device,
                          Microsoft::WRL::ComPtr<ID3D11DeviceContext>& context);

    // At unload: frees the holder unless a handle was left open.
    static void DestroyIfUnused();

    static CTamoMutex s_mutex;

private:
    static std::atomic<CD3DX11ObjSingleton*> s_pInstance;

    Microsoft::WRL::ComPtr<ID3D11Device> m_pD3D11Device;
    Microsoft::WRL::ComPtr<ID3D11DeviceContext> m_pD3D11Ctx;
    // Handles holding references; changed under g_d3d11CtxMutex.
    int m_nUsers;
};

// The client size of a window; 0 x 0 when it cannot be read.
void GetClientSize(HWND hWnd, int* width, int* height);

// Fills the eight quad vertices for the texture rectangle (l, t)-(r, b).
void FillQuadVertices(QuadVertex vertices[8], float l, float t, float r, float b);
// Descriptions of the quad's vertex buffer over the given vertices.
void FillQuadBufferDesc(D3D11_BUFFER_DESC* bd, D3D11_SUBRESOURCE_DATA* InitData,
                        const QuadVertex vertices[8]);

class CD3D11Render : public ITamoVideoRender {
public:
    CD3D11Render();
    ~CD3D11Render() override;

    int Init() override;
    int Render(YUVFrameInfo* frame, const RECT* source) override;
    int Close() override;
    int AddWindow(HWND hWnd) override;
    int SetOption(int value) override;
    int SetCallback(RenderCallback callback, unsigned int userValue) override;
    int AntiAliasEnable(int enable) override;

    CD3D11Render(const CD3D11Render&) = delete;
    CD3D11Render& operator=(const CD3D11Render&) = delete;

protected:
    int Create();
    int ShaderInit();
    int SwapchainInit();
    // Under the context lock: the back buffer's view, the swap chain and
    // its factory.
    void ReleaseSwapChain();
    int IsWindowSizeChanged();
    bool ResetVertexBuffers(const RECT* source);
    int UpdateTexture(const YUVFrameInfo* frame);
    int resetTexture(unsigned int width, unsigned int height);
    void ReleasePlaneTextures();
    int GetMipLevels(int width, int height);
    bool NeedAntiAlias();
    bool CopyP10YUVToI420(YUVFrameInfo* frame);

    Microsoft::WRL::ComPtr<ID3D11Device> m_pD3D11Device;
    Microsoft::WRL::ComPtr<ID3D11DeviceContext> m_pD3D11Ctx;
    Microsoft::WRL::ComPtr<ID3D11SamplerState> m_pSamplerState;
    Microsoft::WRL::ComPtr<IDXGISwapChain1> m_pSwapChain;
    Microsoft::WRL::ComPtr<ID3D11RenderTargetView> m_pRenderTargetView;
    ID3D11Texture2D* m_pTexture[3];
    ID3D11ShaderResourceView* m_pResourceView[3];
    Microsoft::WRL::ComPtr<ID3D11InputLayout> m_pVertexLayout;
    Microsoft::WRL::ComPtr<IDXGIFactory2> m_pFactory;
    HWND m_hWnd;
    int m_nWindowWidth;
    int m_nWindowHeight;
    int m_nTextureWidth;
    int m_nTextureHeight;
    unsigned char m_bAntiAlias;
    int m_nMipLevels;
    RenderCallback m_pCallback;
    unsigned int m_pUserData;
    RECT m_rcSource;
    Microsoft::WRL::ComPtr<ID3D11Buffer> m_pVertexBuffer;
    unsigned char m_bFullFrame;
    Microsoft::WRL::ComPtr<ID3D11VertexShader> m_pVertexShader;
    Microsoft::WRL::ComPtr<ID3D11PixelShader> m_pPixelShader;
    unsigned char* m_pI420Buffer;
    // Bytes held by m_pI420Buffer: a frame that needs more gets a new one.
    std::size_t m_nI420BufferSize;
    // The video size the source rectangle's texture coordinates were
    // computed for: a new video size recomputes them.
    int m_nSourceTextureWidth;
    int m_nSourceTextureHeight;
    // Set once the window was found destroyed: its swap chain is not used
    // again.
    unsigned char m_bWindowLost;
    // Set while m_pD3D11Device and m_pD3D11Ctx are the holder's, to be given
    // back at destruction.
    unsigned char m_bSharedDeviceTaken;
};
