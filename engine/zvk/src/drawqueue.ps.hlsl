// The draw queue's pixel stage: the vertex colour, times the texel of the vertex's texture slot
// (0-3; any other slot is untextured), alpha-tested against the blend func's reference, colour
// corrected, alpha scaled and biased.
cbuffer DrawQueueConstants : register(b10)
{
    row_major float4x4 g_ViewProjection;
    float4 g_ColorCorrect[3];
    float4 g_params;   // x alpha reference, y alpha bias, z alpha scale
};

Texture2D gTexture0 : register(t0);
Texture2D gTexture1 : register(t1);
Texture2D gTexture2 : register(t2);
Texture2D gTexture3 : register(t3);
SamplerState gSampler0 : register(s4);
SamplerState gSampler1 : register(s5);
SamplerState gSampler2 : register(s6);
SamplerState gSampler3 : register(s7);

struct PixelIn
{
    float4 position : SV_Position;
    float3 uvSlot : TEXCOORD0;
    float4 color : COLOR0;
};

float4 main(PixelIn input) : SV_Target0
{
    int slot = (int)(input.uvSlot.z + 0.5);
    float2 uv = input.uvSlot.xy;
    float4 c = input.color;
    if (slot == 0)
        c *= gTexture0.Sample(gSampler0, uv);
    else if (slot == 1)
        c *= gTexture1.Sample(gSampler1, uv);
    else if (slot == 2)
        c *= gTexture2.Sample(gSampler2, uv);
    else if (slot == 3)
        c *= gTexture3.Sample(gSampler3, uv);
    if (c.a * g_params.z < g_params.x)
        discard;
    float4 rgb1 = float4(c.rgb, 1.0);
    return float4(dot(g_ColorCorrect[0], rgb1), dot(g_ColorCorrect[1], rgb1), dot(g_ColorCorrect[2], rgb1),
                  saturate(c.a * g_params.z + g_params.y));
}
