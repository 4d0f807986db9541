// Samples one texture.
Texture2D picture : register(t0);
SamplerState pictureSampler : register(s0);

float4 main(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target0
{
    return picture.Sample(pictureSampler, uv);
}
