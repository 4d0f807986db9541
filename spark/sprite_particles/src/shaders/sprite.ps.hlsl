// The sprite shader's pixel stage: the sprite's texture (the device's white when the emitter has
// none) times the vertex colour, which carries the emitter's, the instance's and the light's colours.
// Blending is the device's blend mode: additive or alpha.
Texture2D spriteTexture : register(t0);
SamplerState spriteSampler : register(s0);

struct SpriteVertexOut
{
    float4 position : SV_Position;
    float4 color : COLOR0;
    float2 uv : TEXCOORD0;
};

float4 main(SpriteVertexOut input) : SV_Target
{
    return spriteTexture.Sample(spriteSampler, input.uv) * input.color;
}
