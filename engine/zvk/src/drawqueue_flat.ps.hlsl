// The draw queue's pixel stage for a batch without textures: the vertex colour alone, alpha-tested,
// colour corrected, alpha scaled and biased as the textured stage does. A software GPU runs every
// branch of the textured stage for every pixel, its four texture reads included.
cbuffer DrawQueueConstants : register(b10)
{
    row_major float4x4 g_ViewProjection;
    float4 g_ColorCorrect[3];
    float4 g_params;   // x alpha reference, y alpha bias, z alpha scale
};

struct PixelIn
{
    float4 position : SV_Position;
    float3 uvSlot : TEXCOORD0;
    float4 color : COLOR0;
};

float4 main(PixelIn input) : SV_Target0
{
    float4 c = input.color;
    if (c.a * g_params.z < g_params.x)
        discard;
    float4 rgb1 = float4(c.rgb, 1.0);
    return float4(dot(g_ColorCorrect[0], rgb1), dot(g_ColorCorrect[1], rgb1), dot(g_ColorCorrect[2], rgb1),
                  saturate(c.a * g_params.z + g_params.y));
}
