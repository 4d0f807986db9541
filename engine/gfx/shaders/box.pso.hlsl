// The box in the G-buffer: its colour with the lit flags (and the shadow-receiving one for a colour
// alpha above 0.5), the world normal, AO 1 / roughness / metallic / static shadow 1, the draw index
// and the linear depth.
#include "box_common.hlsli"
#include "shader_common.hlsli"

struct GBufferOutput
{
    float4 albedo : SV_Target0;
    float4 normal : SV_Target1;
    float4 surface : SV_Target2;
    uint drawIndex : SV_Target3;
    float linearDepth : SV_Target4;
};

GBufferOutput main(zuBoxPixelIn input)
{
    GBufferOutput output;
    float flags = boxColor_g.a > 0.5 ? 5.0 : 4.0;
    output.albedo = float4(boxColor_g.rgb, flags / 255.0);
    output.normal = float4(zuEncodeGBufferNormal(normalize(input.normal)).xyz, 1.0);
    output.surface = zuEncodeGBufferSurface(1.0, boxPSParam_g.x, boxPSParam_g.y, 1.0);
    output.drawIndex = asuint(boxPSParam_g.z);
    output.linearDepth = (input.clipW - cameraParam_g.z) * cameraParamPreCalc_g.x;
    return output;
}
