// The YUV-to-RGB shader text and the per-handle pipeline set-up: shaders,
// input layout, full-frame quad and sampler.
#include "D3DX11Render.h"

#include <cfloat>
#include <cstring>

// Holds the HLSL text and turns it into the pipeline a handle draws with. ShaderInit compiles the
// text, creates the shaders, input layout, quad buffer and sampler on the device, and binds all
// but the quad to the shared immediate context, where they stay bound between frames.
// FillQuadVertices and FillQuadBufferDesc build the quad both here and in ResetVertexBuffers. The
// pixel shader expands limited-range luma and adds chroma centred on 0.5: luma byte 235 gives
// 1.16438355 * (0.9216 - 0.0625), about 1.0. The textures take slots 0 to 2 in declaration order,
// the order in which Render binds the plane views.
const char Shader_YUV2RGB[] =
    "Texture2D TextureY;\n"
    "Texture2D TextureU;\n"
    "Texture2D TextureV;\n"
    "SamplerState Sampler;\n"
    "\n"
    "struct VS_INPUT\n"
    "{\n"
    "    float4 Pos : POSITION;\n"
    "    float2 Tex : TEXCOORD0;\n"
    "};\n"
    "\n"
    "struct VS_OUTPUT\n"
    "{\n"
    "    float4 Pos : SV_POSITION;\n"
    "    float2 Tex : TEXCOORD0;\n"
    "};\n"
    "\n"
    "VS_OUTPUT VS(VS_INPUT input)\n"
    "{\n"
    "    VS_OUTPUT output = (VS_OUTPUT)0;\n"
    "    output.Pos = input.Pos;\n"
    "    output.Tex = input.Tex;\n"
    "    return output;\n"
    "}\n"
    "\n"
    "float4 PS(VS_OUTPUT input) : SV_TARGET\n"
    "{\n"
    "    float y = 1.16438355 * (TextureY.Sample(Sampler, input.Tex).r - 0.0625);\n"
    "    float u = TextureU.Sample(Sampler, input.Tex).r - 0.5;\n"
    "    float v = TextureV.Sample(Sampler, input.Tex).r - 0.5;\n"
    "    float r = y + 1.596 * v;\n"
    "    float g = y - 0.391 * u - 0.813 * v;\n"
    "    float b = y + 2.018 * u;\n"
    "    return float4(r, g, b, 1.0);\n"
    "}\n";

// Pairs clip-space corners with texture coordinates. Clip y points up while texture v points down,
// so t goes with y = 1 and b with y = -1. A source of (0,0)-(960,1080) in a 1920x1080 video
// arrives from ResetVertexBuffers as l = 0, t = 0, r = 0.5, b = 1 and stretches the left half over
// the target. The clockwise order matters: the default rasterizer state culls counter-clockwise
// triangles.
void FillQuadVertices(QuadVertex vertices[8], float l, float t, float r, float b) {
    // Two clockwise triangles (0-1-2, 3-4-5) over the whole target; 6 and 7
    // are kept but never drawn.
    const float corners[8][4] = {
        {-1.0f, 1.0f, l, t}, {1.0f, 1.0f, r, t},   {-1.0f, -1.0f, l, b}, {1.0f, -1.0f, r, b},
        {-1.0f, -1.0f, l, b}, {1.0f, 1.0f, r, t}, {1.0f, -1.0f, r, b},  {-1.0f, 1.0f, l, t},
    };
    for (int i = 0; i < 8; ++i) {
        vertices[i].pos[0] = corners[i][0];
        vertices[i].pos[1] = corners[i][1];
        // VS passes the position through unchanged, so w must be 1 for x and y to survive the
        // perspective divide, and z = 0 lies on the near end of the viewport's 0 to 1 depth range.
        vertices[i].pos[2] = 0.0f;
        vertices[i].pos[3] = 1.0f;
        vertices[i].tex[0] = corners[i][2];
        vertices[i].tex[1] = corners[i][3];
    }
}

// InitData only points at the caller's vertices, so that array must stay alive until CreateBuffer
// has returned; the buffer has its own copy from then on.
void FillQuadBufferDesc(D3D11_BUFFER_DESC* bd, D3D11_SUBRESOURCE_DATA* InitData,
                        const QuadVertex vertices[8]) {
    std::memset(bd, 0, sizeof(*bd));
    // Six floats make 24 bytes a vertex, so 192 bytes for eight. Render passes the same
    // sizeof(QuadVertex) as its stride.
    bd->ByteWidth = sizeof(QuadVertex) * 8;
    bd->Usage = D3D11_USAGE_DEFAULT;
    bd->BindFlags = D3D11_BIND_VERTEX_BUFFER;
    bd->CPUAccessFlags = 0;
    bd->MiscFlags = 0;
    bd->StructureByteStride = 0;
    std::memset(InitData, 0, sizeof(*InitData));
    InitData->pSysMem = vertices;
    InitData->SysMemPitch = 0;
    InitData->SysMemSlicePitch = 0;
}

// Runs last in Create, once SwapchainInit has succeeded with the device. Returns 0, or -1 at the
// first step that fails, apart from the sampler; what was made before a failure stays in the
// members until they are replaced or the handle is destroyed.
int CD3D11Render::ShaderInit() {
    static const char* const kFunc = "CD3D11Render::ShaderInit";
    // Called before the context lock is taken here. ReleaseD3DX11Obj takes the context lock first
    // and the compiler lock inside it, so holding them the other way round could deadlock.
    if (!LoadD3dcompiler())
        return -1;

    // The vertex blob is needed twice, for the shader and again for the input layout, so it has to
    // outlive both calls.
    Microsoft::WRL::ComPtr<ID3DBlob> pVSBlob;
    Microsoft::WRL::ComPtr<ID3DBlob> pPSBlob;
    const DWORD dwShaderFlag = D3DCOMPILE_ENABLE_STRICTNESS;

    // The error blob is not requested, so a compile failure leaves just the result code in the
    // log. The size counts the string's terminating zero too.
    HRESULT hr = s_fd3dcompile(Shader_YUV2RGB, sizeof(Shader_YUV2RGB) / sizeof(char), NULL, NULL,
                               NULL, "VS", "vs_5_0", dwShaderFlag, 0,
                               pVSBlob.ReleaseAndGetAddressOf(), NULL);
    if (FAILED(hr)) {
        D3DX11_LOG_CALL(kFunc,
                        "s_fd3dcompile(Shader_YUV2RGB, sizeof(Shader_YUV2RGB) / sizeof(char), "
                        "NULL, NULL, NULL, \"VS\", \"vs_5_0\", dwShaderFlag, 0, "
                        "(ID3DBlob**)(&pVSBlob), NULL)",
                        hr);
        return -1;
    }

    hr = s_fd3dcompile(Shader_YUV2RGB, sizeof(Shader_YUV2RGB) / sizeof(char), NULL, NULL, NULL,
                       "PS", "ps_5_0", dwShaderFlag, 0, pPSBlob.ReleaseAndGetAddressOf(), NULL);
    if (FAILED(hr)) {
        D3DX11_LOG_CALL(kFunc,
                        "s_fd3dcompile(Shader_YUV2RGB, sizeof(Shader_YUV2RGB) / sizeof(char), "
                        "NULL, NULL, NULL, \"PS\", \"ps_5_0\", dwShaderFlag, 0, "
                        "(ID3DBlob**)(&pPSBlob), NULL)",
                        hr);
        return -1;
    }

    // Device calls may run on several threads at once and need no lock; the immediate context may
    // not, which is why just the binding blocks below take it.
    hr = m_pD3D11Device->CreateVertexShader(pVSBlob->GetBufferPointer(), pVSBlob->GetBufferSize(),
                                            NULL, m_pVertexShader.ReleaseAndGetAddressOf());
    if (FAILED(hr)) {
        D3DX11_LOG_CALL(kFunc,
                        "m_pD3D11Device->CreateVertexShader(pVSBlob->GetBufferPointer(), "
                        "pVSBlob->GetBufferSize(), NULL, &m_pVertexShader)",
                        hr);
        return -1;
    }

    hr = m_pD3D11Device->CreatePixelShader(pPSBlob->GetBufferPointer(), pPSBlob->GetBufferSize(),
                                           NULL, m_pPixelShader.ReleaseAndGetAddressOf());
    if (FAILED(hr)) {
        D3DX11_LOG_CALL(kFunc,
                        "m_pD3D11Device->CreatePixelShader(pPSBlob->GetBufferPointer(), "
                        "pPSBlob->GetBufferSize(), NULL, &m_pPixelShader)",
                        hr);
        return -1;
    }

    {
        // Render does not set the shaders itself and relies on this binding. Handles share the
        // context, so the most recently opened one's shaders serve the others as well, which works
        // because they are compiled from the same text.
        CD3D11CtxLock lock;
        m_pD3D11Ctx->VSSetShader(m_pVertexShader.Get(), NULL, 0);
        m_pD3D11Ctx->PSSetShader(m_pPixelShader.Get(), NULL, 0);
    }

    // Must match QuadVertex: the texture coordinate starts at byte 16, after four 4-byte position
    // floats. Reordering or resizing its fields means changing these formats and offsets.
    const D3D11_INPUT_ELEMENT_DESC layout[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 16, D3D11_INPUT_PER_VERTEX_DATA, 0},
    };
    const UINT numElements = 2;
    // The layout is checked against the input signature in the compiled vertex shader, so the
    // semantic names here have to agree with VS_INPUT.
    hr = m_pD3D11Device->CreateInputLayout(layout, numElements, pVSBlob->GetBufferPointer(),
                                           pVSBlob->GetBufferSize(),
                                           m_pVertexLayout.ReleaseAndGetAddressOf());
    if (FAILED(hr)) {
        D3DX11_LOG_CALL(kFunc,
                        "m_pD3D11Device->CreateInputLayout( layout, numElements, "
                        "pVSBlob->GetBufferPointer(), pVSBlob->GetBufferSize(), "
                        "(ID3D11InputLayout **)(&m_pVertexLayout))",
                        hr);
        return -1;
    }

    {
        CD3D11CtxLock lock;
        m_pD3D11Ctx->IASetInputLayout(m_pVertexLayout.Get());
    }

    // A full-frame quad to start with. m_bFullFrame is not set here, so the first frame drawn
    // without a source rectangle still builds the buffer again.
    QuadVertex vertices[8];
    FillQuadVertices(vertices, 0.0f, 0.0f, 1.0f, 1.0f);
    D3D11_BUFFER_DESC bd;
    D3D11_SUBRESOURCE_DATA InitData;
    FillQuadBufferDesc(&bd, &InitData, vertices);
    hr = m_pD3D11Device->CreateBuffer(&bd, &InitData, m_pVertexBuffer.ReleaseAndGetAddressOf());
    if (FAILED(hr)) {
        D3DX11_LOG_CALL(kFunc,
                        "m_pD3D11Device->CreateBuffer(&bd, &InitData, "
                        "m_pVertexBuffer.GetAddressOf())",
                        hr);
        return -1;
    }

    // An existing sampler is kept. Failure to create one is logged at level 3 and does not fail
    // the set-up, unlike the steps above.
    if (!m_pSamplerState) {
        D3D11_SAMPLER_DESC sampDesc;
        std::memset(&sampDesc, 0, sizeof(sampDesc));
        sampDesc.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
        sampDesc.AddressU = D3D11_TEXTURE_ADDRESS_WRAP;
        sampDesc.AddressV = D3D11_TEXTURE_ADDRESS_WRAP;
        sampDesc.AddressW = D3D11_TEXTURE_ADDRESS_WRAP;
        sampDesc.MipLODBias = 0.0f;
        sampDesc.MaxAnisotropy = 1;
        sampDesc.ComparisonFunc = D3D11_COMPARISON_NEVER;
        // The widest LOD range, so the sampler itself keeps no mip level of a plane texture from
        // being used.
        sampDesc.MinLOD = -FLT_MAX;
        sampDesc.MaxLOD = FLT_MAX;
        hr = m_pD3D11Device->CreateSamplerState(&sampDesc, m_pSamplerState.ReleaseAndGetAddressOf());
        if (FAILED(hr))
            D3DX11_LOG(3, kFunc, "Create sampler error!\n");
    }
    {
        // Without a sampler this binds none and the default state applies.
        CD3D11CtxLock lock;
        ID3D11SamplerState* samplers[1] = {m_pSamplerState.Get()};
        // Slot 0 is the register the shader's one SamplerState gets.
        m_pD3D11Ctx->PSSetSamplers(0, 1, samplers);
    }

    D3DX11_LOG(6, kFunc, "CD3D11Render ShaderInit Success.\n");
    return 0;
}
