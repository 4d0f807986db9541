// The bright pass: where the pixel's object is a bloom source, rgb = min(max(colour x b - threshold, 0)
// x scale, maximum), b the object's bloom scale (the float in its draw record's param0.w); black
// elsewhere; alpha 1. The image and the G-buffer are of the same size, read texel for texel.
#include "bloom_common.hlsli"

cbuffer BrightPass : register(b2)
{
    float4 peParam0_g;   // threshold, scale, maximum
};

float4 main(BloomIn input) : SV_Target0
{
    zuDrawParameter record = zuPixelRecord(input.position);
    if ((record.param0.z & ZU_BLOOM_SOURCE_BIT) == 0)
        return float4(0.0, 0.0, 0.0, 1.0);
    float3 c = txColor_Texture.Load(int3(int2(input.position.xy), 0)).rgb * asfloat(record.param0.w);
    return float4(min(max(c - peParam0_g.x, 0.0) * peParam0_g.y, peParam0_g.z), 1.0);
}
