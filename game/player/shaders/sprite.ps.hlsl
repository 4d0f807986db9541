// Sprites: the image times the vertex colour.
Texture2D image : register(t0);
SamplerState imageSampler : register(s0);

struct PixelIn {
  float4 position : SV_Position;
  float2 uv : TEXCOORD0;
  float4 color : COLOR0;
};

float4 main(PixelIn input) : SV_Target {
  return image.Sample(imageSampler, input.uv) * input.color;
}
