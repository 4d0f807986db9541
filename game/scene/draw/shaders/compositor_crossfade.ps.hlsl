// Cross-fade: the earlier picture towards the later one by the rate; a solid colour over both.
Texture2D earlier : register(t0);
Texture2D later : register(t1);
SamplerState pictureSampler : register(s0);

cbuffer Fade : register(b0) {
  float4 solid;  // rgb and its weight in a
  float rate;
};

struct PixelIn {
  float4 position : SV_Position;
  float2 uv : TEXCOORD0;
};

float4 main(PixelIn input) : SV_Target {
  float4 picture = lerp(earlier.Sample(pictureSampler, input.uv), later.Sample(pictureSampler, input.uv), rate);
  return float4(lerp(picture.rgb, solid.rgb, solid.a), picture.a);
}
