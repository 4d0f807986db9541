// What every shader of the deferred pass and its post-effect tasks agrees on.
//
// Registers (as the mesh shaders have them):
//   b0          the frame's block (camera, previous frame, lights, screen and time values)
//   b2          the post-effect parameter block, or a draw's transforms in the mesh shaders
//   b4          the shadow block
//   b5          the material's block
//   t0-t15      a program's own textures; t80 and t100-t115 the pass's shared ones
//
// Matrices are 4 x 4 floats applied to row vectors (p x M, translation in the fourth row); a block
// holds each one transposed, so a point's coordinate k is the dot product with the k-th stored row.
// Projections map depth to 0 at the near plane and 1 at the far plane. Texture coordinates and pixel
// positions have their origin at the top left: v runs down the target.
//
// The G-buffer (render target 0):
//   RT0 R8G8B8A8_UNORM   rgb albedo, a the object's flags
//   RT1 R8G8B8A8_SNORM   xyz the world normal (see ZU_GBUFFER_NORMAL_UNORM)
//   RT2 R8G8B8A8_UNORM   r ambient occlusion, g roughness, b metallic, a static shadow
//   RT3 R32_UINT         the draw's index into the draw records (buffer B); 0 is reserved: nothing drawn
//   RT4 R32_FLOAT        linear depth (view-space distance along the view direction)

#ifndef ZU_SHADER_COMMON_HLSLI
#define ZU_SHADER_COMMON_HLSLI

// 1 on a device without a renderable R8G8B8A8_SNORM: the normal target is then R8G8B8A8_UNORM and
// holds n x 0.5 + 0.5 (the holder picks the format from the device). Programs that write or read
// RT1 go through the two functions below, so this is the one place the encoding is decided.
#ifndef ZU_GBUFFER_NORMAL_UNORM
#define ZU_GBUFFER_NORMAL_UNORM 0
#endif

static const float ZU_PI = 3.14159265358979;

float4 zuTransformRowVector(float4 p, float4 c0, float4 c1, float4 c2, float4 c3)
{
    return float4(dot(p, c0), dot(p, c1), dot(p, c2), dot(p, c3));
}

// Texture coordinates (origin top left) from clip-space x and y, and back.
float2 zuClipToUV(float2 clip) { return clip * float2(0.5, -0.5) + 0.5; }
float2 zuUVToClip(float2 uv) { return uv * float2(2.0, -2.0) + float2(-1.0, 1.0); }

float4 zuEncodeGBufferNormal(float3 n)
{
#if ZU_GBUFFER_NORMAL_UNORM
    return float4(n * 0.5 + 0.5, 0.0);
#else
    return float4(n, 0.0);
#endif
}

// The stored normal as a vector, not normalised (zero where nothing was drawn).
float3 zuGBufferNormalVector(float4 stored)
{
#if ZU_GBUFFER_NORMAL_UNORM
    return stored.xyz * 2.0 - 1.0;
#else
    return stored.xyz;
#endif
}

float3 zuDecodeGBufferNormal(float4 stored) { return normalize(zuGBufferNormalVector(stored)); }

// RT0's alpha: the object's flag byte (0x2 colour only, 0x4 written by the lit G-buffer pass).
uint zuGBufferFlags(float alpha) { return uint(alpha * 255.0 + 0.1); }

// RT2: ambient occlusion, roughness, metallic and the static shadow, each 0 to 1.
float4 zuEncodeGBufferSurface(float ao, float roughness, float metallic, float staticShadow)
{
    return saturate(float4(ao, roughness, metallic, staticShadow));
}

// RT3: the index of the draw's record in the draw-parameter buffer, whose records are numbered from 1
// (record 0 is the empty one); 0 says that no object covers the pixel.
bool zuGBufferHasDraw(uint stored) { return stored != 0; }

#endif
