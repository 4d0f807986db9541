// What the sprite shaders share: the sprite's constant block (b1), the frame colour (b2), the two
// textures with their sampler, and the vertex stage's output.
cbuffer SpriteBlock : register(b1) {
  float4x4 transform;  // rows as stored: the columns of the drawer's row-vector matrix
  float4 mulColor;
  float4 addColor;
  float2 size;
  float stillImage;    // 1 still image, 0 movie frame
  float opaque;        // 1 when the drawer blends opaque
  float threshold;
  float level;
  float blurParam;
  float distanceFadeNear;
  float distanceFadeFar;
  float reserved;
  float2 maskOffset;
};

cbuffer FrameColor : register(b2) {
  float4 frameColor;
};

Texture2D image : register(t0);
Texture2D mask : register(t1);
SamplerState imageSampler : register(s0);
SamplerState maskSampler : register(s1);

struct SpritePixel {
  float4 position : SV_Position;
  float4 color : COLOR0;
  float2 uv : TEXCOORD0;
};

// The scene's lighting colour; a block that reads all zero (none bound) is white.
float3 lighting() {
  return all(frameColor == 0.0) ? float3(1.0, 1.0, 1.0) : frameColor.rgb;
}

// A texel of the image: a movie frame is opaque.
float4 imageTexel(float2 uv) {
  float4 texel = image.Sample(imageSampler, uv);
  if (stillImage == 0.0) texel.a = 1.0;
  return texel;
}

// The common finish: multiplied and added colours, the level and the lighting on the colour, and
// an opaque drawer's alpha of 1.
float4 finish(float4 color, float4 vertexColor) {
  color *= vertexColor * mulColor;
  color = saturate(color + addColor);
  color.rgb *= level * lighting();
  if (opaque != 0.0) color.a = 1.0;
  return color;
}
