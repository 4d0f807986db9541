// A gizmo vertex: placed by the batch's matrix and projected, shaded by its normal against the view
// direction (half of it, plus a half), yellow and half transparent when its part is the current one;
// the part identifier handed on as four bytes over 256.
#include "frame_constants.hlsli"

cbuffer zuDebugVS : register(b2)
{
    float4x4 worldMatrix;
    uint currentObjID;
};

struct ToolUIVertex
{
    float4 position : LOCATION0;
    float4 normal : LOCATION1;
    float4 color : LOCATION2;
    uint id : LOCATION3;
};

struct ToolUIPixel
{
    float4 position : SV_Position;
    float4 color : COLOR0;
    nointerpolation float4 idBytes : TEXCOORD0;
};

ToolUIPixel main(ToolUIVertex input)
{
    ToolUIPixel output;
    float4 world = mul(float4(input.position.xyz, 1.0), worldMatrix);
    output.position = mul(world, viewProjection_g);
    float3 n = normalize(mul(float4(input.normal.xyz, 0.0), worldMatrix).xyz);
    float shade = dot(n, normalize(eye_g.xyz - lookAt_g.xyz)) * 0.5 + 0.5;
    float4 color = input.id == currentObjID ? float4(1.0, 1.0, 0.0, 0.5) : input.color;
    output.color = float4(color.rgb * shade, color.a);
    output.idBytes = float4((input.id >> 24) & 0xFF, (input.id >> 16) & 0xFF, (input.id >> 8) & 0xFF, input.id & 0xFF) / 256.0;
    return output;
}
