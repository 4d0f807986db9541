// The texture of register 0 times the tint of constant register 0.
Texture2D colorTexture : register(t0);
SamplerState colorSampler : register(s0);
cbuffer DeviceTestPixelConstants : register(b0) {
  float4 tint;
};

float4 main(float4 position : SV_Position, float2 uv : TEXCOORD0, float depth : TEXCOORD1) : SV_Target {
  return colorTexture.Sample(colorSampler, uv) * tint;
}
