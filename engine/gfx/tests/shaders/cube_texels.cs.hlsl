// Reads one level of one face of a cube map at the centre of each of its texels through a point
// sampler: thread (x, y) writes element base + y x side + x.
TextureCube<float4> cube : register(t0);
SamplerState cubeSampler : register(s0);
RWStructuredBuffer<float4> texels : register(u0);

cbuffer Level : register(b1)
{
    uint4 level;   // side, level, base, face
};

[numthreads(8, 8, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    uint side = level.x;
    if (id.x >= side || id.y >= side) return;
    float s = 2.0 * (id.x + 0.5) / side - 1.0, t = 2.0 * (id.y + 0.5) / side - 1.0;
    uint face = level.w;
    float3 d;
    if (face == 0) d = float3(1, -t, -s);
    else if (face == 1) d = float3(-1, -t, s);
    else if (face == 2) d = float3(s, 1, t);
    else if (face == 3) d = float3(s, -1, -t);
    else if (face == 4) d = float3(s, -t, 1);
    else d = float3(-s, -t, -1);
    texels[level.z + id.y * side + id.x] = cube.SampleLevel(cubeSampler, d, float(level.y));
}
