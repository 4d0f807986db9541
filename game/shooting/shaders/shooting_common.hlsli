// What the gunfire shaders share: the passes' constant block (b1), the image with its sampler, and
// the vertex stage's output.
cbuffer ShootingBlock : register(b1) {
  float4x4 projection;  // rows as stored: the columns of the row-vector projection
  float4 intensity;     // the image's brightness, a factor a channel
  float4 reserved[4];
};

Texture2D image : register(t0);
SamplerState imageSampler : register(s0);

struct ShootingPixel {
  float4 position : SV_Position;
  float4 color : COLOR0;
  float2 uv : TEXCOORD0;
};
