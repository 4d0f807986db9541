// The draw queue's pixel stage for one texture: the vertex colour, times the texel for textured
// vertices (slots 0-3; any other slot is untextured), then as the four-slot stage. It draws a batch
// whose textured vertices all take slot 0, and each run of one slot of a batch of several textures
// with that slot's texture bound here.
cbuffer DrawQueueConstants : register(b10)
{
    row_major float4x4 g_ViewProjection;
    float4 g_ColorCorrect[3];
    float4 g_params;   // x alpha reference, y alpha bias, z alpha scale
};

Texture2D gTexture0 : register(t0);
SamplerState gSampler0 : register(s4);

struct PixelIn
{
    float4 position : SV_Position;
    float3 uvSlot : TEXCOORD0;
    float4 color : COLOR0;
};

float4 main(PixelIn input) : SV_Target0
{
    int slot = (int)(input.uvSlot.z + 0.5);
    float4 c = input.color;
    if (slot >= 0 && slot <= 3)
        c *= gTexture0.Sample(gSampler0, input.uvSlot.xy);
    if (c.a * g_params.z < g_params.x)
        discard;
    float4 rgb1 = float4(c.rgb, 1.0);
    return float4(dot(g_ColorCorrect[0], rgb1), dot(g_ColorCorrect[1], rgb1), dot(g_ColorCorrect[2], rgb1),
                  saturate(c.a * g_params.z + g_params.y));
}
