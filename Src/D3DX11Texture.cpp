// The three plane textures (Y, U, V), their upload, and the extra mip
// levels that smooth a strongly shrunk picture while anti-aliasing is on.
#include "D3DX11Render.h"

#include <cstring>

bool CD3D11Render::NeedAntiAlias() {
    if (m_bAntiAlias == 0)
        return false;
    RECT desktop = {0, 0, 0, 0};
    GetClientRect(GetDesktopWindow(), &desktop);
    int halfWidth = (desktop.right - desktop.left) / 2;
    int halfHeight = (desktop.bottom - desktop.top) / 2;
    return m_nWindowWidth <= halfWidth || m_nWindowHeight <= halfHeight;
}

int CD3D11Render::GetMipLevels(int width, int height) {
    if (!NeedAntiAlias())
        return 1;
    int k = 0;
    while (k < 5 && m_nWindowWidth < width && m_nWindowHeight < height) {
        ++k;
        width /= 2;
        height /= 2;
    }
    return k == 0 ? 1 : k;
}

// Each texture before its view, plane by plane.
void CD3D11Render::ReleasePlaneTextures() {
    for (int i = 0; i < 3; ++i) {
        if (m_pTexture[i]) {
            m_pTexture[i]->Release();
            m_pTexture[i] = nullptr;
        }
        if (m_pResourceView[i]) {
            m_pResourceView[i]->Release();
            m_pResourceView[i] = nullptr;
        }
    }
}

int CD3D11Render::resetTexture(unsigned int width, unsigned int height) {
    static const char* const kFunc = "CD3D11Render::resetTexture";
    ReleasePlaneTextures();

    D3D11_TEXTURE2D_DESC texturesDesc;
    std::memset(&texturesDesc, 0, sizeof(texturesDesc));
    texturesDesc.Width = width;
    texturesDesc.Height = height;
    texturesDesc.MipLevels = m_nMipLevels;
    texturesDesc.ArraySize = 1;
    texturesDesc.Format = DXGI_FORMAT_R8_UNORM;
    texturesDesc.SampleDesc.Count = 1;
    texturesDesc.SampleDesc.Quality = 0;
    texturesDesc.Usage = D3D11_USAGE_DEFAULT;
    if (m_nMipLevels > 1) {
        // Generated mips need a texture that can be rendered to.
        texturesDesc.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
        texturesDesc.MiscFlags = D3D11_RESOURCE_MISC_GENERATE_MIPS;
    } else {
        texturesDesc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        texturesDesc.MiscFlags = 0;
    }
    texturesDesc.CPUAccessFlags = 0;

    HRESULT hr = m_pD3D11Device->CreateTexture2D(&texturesDesc, NULL, &m_pTexture[0]);
    if (FAILED(hr)) {
        D3DX11_LOG_CALL(kFunc, "m_pD3D11Device->CreateTexture2D(&texturesDesc, NULL, &m_pTexture[0])",
                        hr);
        return -1;
    }
    texturesDesc.Width = width >> 1;
    texturesDesc.Height = height >> 1;
    hr = m_pD3D11Device->CreateTexture2D(&texturesDesc, NULL, &m_pTexture[1]);
    if (FAILED(hr)) {
        D3DX11_LOG_CALL(kFunc, "m_pD3D11Device->CreateTexture2D(&texturesDesc, NULL, &m_pTexture[1])",
                        hr);
        return -1;
    }
    hr = m_pD3D11Device->CreateTexture2D(&texturesDesc, NULL, &m_pTexture[2]);
    if (FAILED(hr)) {
        D3DX11_LOG_CALL(kFunc, "m_pD3D11Device->CreateTexture2D(&texturesDesc, NULL, &m_pTexture[2])",
                        hr);
        return -1;
    }

    D3D11_SHADER_RESOURCE_VIEW_DESC resourceViewDesc;
    std::memset(&resourceViewDesc, 0, sizeof(resourceViewDesc));
    resourceViewDesc.Format = DXGI_FORMAT_R8_UNORM;
    resourceViewDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    resourceViewDesc.Texture2D.MostDetailedMip = 0;
    resourceViewDesc.Texture2D.MipLevels = m_nMipLevels;

    hr = m_pD3D11Device->CreateShaderResourceView(m_pTexture[0], &resourceViewDesc,
                                                  &m_pResourceView[0]);
    if (FAILED(hr)) {
        D3DX11_LOG_CALL(kFunc,
                        "m_pD3D11Device->CreateShaderResourceView(m_pTexture[0], "
                        "&resourceViewDesc, &m_pResourceView[0])",
                        hr);
        return -1;
    }
    hr = m_pD3D11Device->CreateShaderResourceView(m_pTexture[1], &resourceViewDesc,
                                                  &m_pResourceView[1]);
    if (FAILED(hr)) {
        D3DX11_LOG_CALL(kFunc,
                        "m_pD3D11Device->CreateShaderResourceView(m_pTexture[1], "
                        "&resourceViewDesc, &m_pResourceView[1])",
                        hr);
        return -1;
    }
    hr = m_pD3D11Device->CreateShaderResourceView(m_pTexture[2], &resourceViewDesc,
                                                  &m_pResourceView[2]);
    if (FAILED(hr)) {
        D3DX11_LOG_CALL(kFunc,
                        "m_pD3D11Device->CreateShaderResourceView(m_pTexture[2], "
                        "&resourceViewDesc, &m_pResourceView[2])",
                        hr);
        return -1;
    }
    return 0;
}

int CD3D11Render::UpdateTexture(const YUVFrameInfo* frame) {
    if (!frame)
        return -1;
    int width = frame->nWidth[0];
    int height = frame->nHeight[0];
    int m = GetMipLevels(width, height);
    // A missing view counts like a missing texture: a rebuild that failed
    // half-way is never uploaded to or mip-mapped.
    bool missing = false;
    for (int i = 0; i < 3; ++i)
        missing = missing || !m_pTexture[i] || !m_pResourceView[i];
    if (width != m_nTextureWidth || height != m_nTextureHeight || missing || m != m_nMipLevels) {
        m_nMipLevels = m;
        // On failure the size stays old, so the next frame rebuilds again.
        if (resetTexture(static_cast<unsigned int>(width), static_cast<unsigned int>(height)) != 0)
            return -1;
        m_nTextureWidth = width;
        m_nTextureHeight = height;
    }

    CD3D11CtxLock lock;
    for (int i = 0; i < 3; ++i) {
        m_pD3D11Ctx->UpdateSubresource(m_pTexture[i], 0, NULL, frame->pData[i],
                                       static_cast<UINT>(frame->nStride[i]), 0);
        if (m_nMipLevels > 1)
            m_pD3D11Ctx->GenerateMips(m_pResourceView[i]);
    }
    return 0;
}
