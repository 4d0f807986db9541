// One corner of a screen rectangle given in normalised device coordinates (two signed normalised
// 16-bit values), at depth 0; the texture coordinate on the screen (origin at the top left) in zw, and
// again in xy.
#include "shader_common.hlsli"

struct RectangleIn
{
    float2 location : LOCATION0;
};

struct RectangleOut
{
    float4 position : SV_Position;
    float4 uv : TEXCOORD0;
};

RectangleOut main(RectangleIn input)
{
    RectangleOut output;
    float2 uv = zuClipToUV(input.location);
    output.position = float4(input.location, 0.0, 1.0);
    output.uv = float4(uv, uv);
    return output;
}
