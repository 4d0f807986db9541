// The previous frame's static depth moved into the current camera: each previous texel nearer than
// 0.9999 gives five points (its centre and four around it), each rebuilt in the previous view at the
// texel's view depth, taken to the world by the previous inverse view and projected by the current
// scaled-depth view-projection; a point whose depth (clip z before the division, 0 at the near
// plane, 1 at the far one) lies in [0, 1) keeps the smaller of trunc(depth x 2^32) and what its
// texel of the word image holds. 16 x 16 threads a group; threads past the screen do nothing.
cbuffer zuCalcCurrentDepth : register(b2)
{
    float4 inBufferSize_g;      // screen width, height and their inverses
    float4 outBufferSize_g;     // the word image's
    float4 prevCameraParam_g;   // tan(field of view / 2), aspect, near, far of the previous frame
    float4x4 prevViewInv_g;
    float4x4 currentWVP_g;
};

Texture2D<float> zuPreviousStaticDepth : register(t0);
RWTexture2D<uint> zuCurrentDepthWords : register(u1);

static const float2 kPoints[5] = { float2(0.1666, 0.1666), float2(0.8333, 0.1666), float2(0.1666, 0.8333),
                                   float2(0.8333, 0.8333), float2(0.5, 0.5) };

[numthreads(16, 16, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    if (id.x >= uint(inBufferSize_g.x) || id.y >= uint(inBufferSize_g.y))
        return;
    const float d = zuPreviousStaticDepth.Load(int3(id.xy, 0));
    if (d > 0.9999)
        return;
    const float z = prevCameraParam_g.z + d * (prevCameraParam_g.w - prevCameraParam_g.z);
    const float t = prevCameraParam_g.x, aspect = prevCameraParam_g.y;
    const int2 size = int2(outBufferSize_g.xy);
    for (int i = 0; i < 5; ++i)
    {
        const float2 s = (float2(id.xy) + kPoints[i]) * inBufferSize_g.zw;
        const float4 view = float4(z * (2.0 * s.x - 1.0) * t * aspect, z * (1.0 - 2.0 * s.y) * t, -z, 1.0);
        const float4 world = mul(view, prevViewInv_g);
        const float4 clip = mul(float4(world.xyz, 1.0), currentWVP_g);
        if (clip.z < 0.0 || clip.z >= 1.0)
            continue;
        const float2 uv = float2(0.5 * clip.x / clip.w + 0.5, 0.5 - 0.5 * clip.y / clip.w);
        const int2 texel = int2(floor(uv * outBufferSize_g.xy));
        if (any(texel < 0) || any(texel >= size))
            continue;
        const uint word = uint(min(clip.z * 4294967296.0, 4294967040.0));
        InterlockedMin(zuCurrentDepthWords[texel], word);
    }
}
