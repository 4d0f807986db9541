// Blend shapes: each vertex of the base (the first `vertexCount` vertices of t0) plus the weighted
// differences of the shapes that follow it, written to u1 in the same layout. The block at b2 holds
// the shape count (the base included) and the vertex count, then from byte 8 one 16-byte entry per
// shape whose lanes all hold its weight (entry 0, the base, is unused). Positions, normals, tangents
// and texture coordinates blend; joints and weights of skinned vertices (SKIN) are copied. HALF reads
// and writes the half-precision layout (normal and tangent as four halves each).

cbuffer zuBlendShapeBlock : register(b2)
{
    uint4 zuBlendShape[257];
};

ByteAddressBuffer zuSource : register(t0);
RWByteAddressBuffer zuBlended : register(u1);

#if defined(HALF)
static const uint kFloats = 36;
#else
static const uint kFloats = 48;
#endif
#if defined(SKIN)
static const uint kStride = kFloats + 12;
#else
static const uint kStride = kFloats;
#endif

uint shapeCount() { return zuBlendShape[0].x; }
uint vertexCount() { return zuBlendShape[0].y; }
// Entry s starts at byte 8 + 16 s; any of its lanes holds the weight.
float weight(uint s) { return asfloat(zuBlendShape[(8 + 16 * s) / 16][((8 + 16 * s) % 16) / 4]); }

float blendFloat(uint vertex, uint offset)
{
    float base = asfloat(zuSource.Load(vertex * kStride + offset));
    float value = base;
    for (uint s = 1; s < shapeCount(); ++s)
        value += weight(s) * (asfloat(zuSource.Load((s * vertexCount() + vertex) * kStride + offset)) - base);
    return value;
}

#if defined(HALF)
// Two halves in one 32-bit word, blended lane by lane.
uint blendHalves(uint vertex, uint offset)
{
    uint baseWord = zuSource.Load(vertex * kStride + offset);
    float2 base = float2(f16tof32(baseWord), f16tof32(baseWord >> 16));
    float2 value = base;
    for (uint s = 1; s < shapeCount(); ++s) {
        uint word = zuSource.Load((s * vertexCount() + vertex) * kStride + offset);
        value += weight(s) * (float2(f16tof32(word), f16tof32(word >> 16)) - base);
    }
    return f32tof16(value.x) | (f32tof16(value.y) << 16);
}
#endif

[numthreads(100, 1, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    uint vertex = id.x;
    if (vertex >= vertexCount()) return;
    uint at = vertex * kStride;
#if defined(HALF)
    for (uint f = 0; f < 12; f += 4) zuBlended.Store(at + f, asuint(blendFloat(vertex, f)));
    for (uint h = 12; h < 28; h += 4) zuBlended.Store(at + h, blendHalves(vertex, h));
    for (uint u = 28; u < 36; u += 4) zuBlended.Store(at + u, asuint(blendFloat(vertex, u)));
#else
    for (uint f = 0; f < kFloats; f += 4) zuBlended.Store(at + f, asuint(blendFloat(vertex, f)));
#endif
#if defined(SKIN)
    for (uint c = kFloats; c < kStride; c += 4) zuBlended.Store(at + c, zuSource.Load(at + c));
#endif
}
