// The bloom overlay: the bloom's rgb, with its alpha where the pixel's object has a bit of the
// pushed mask (the overlay's 0x2), else alpha 0; the blend adds rgb weighted by that alpha.
#include "bloom_common.hlsli"

cbuffer OverlayMask : register(b2)
{
    uint4 peParam0_g;   // x the mask
    float4 peParam1_g;
    float4 peParam2_g;
};

float4 main(BloomIn input) : SV_Target0
{
    float4 bloom = txColor_Texture.SampleLevel(samLinear_Sampler, input.uv.xy, 0.0);
    bool receives = (zuPixelRecord(input.position).param0.z & peParam0_g.x) != 0;
    return float4(bloom.rgb, receives ? bloom.a : 0.0);
}
