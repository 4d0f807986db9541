// The moment maps' levels above a source level b, three a dispatch: each 8 x 8 group reads 8 x 8
// texels of level b (layer = the group's z), and averages them 2 x 2 into levels b + 1, b + 2 and
// b + 3 in group-shared memory. Of those it stores only the levels a cascade needs: with n the
// cascade's target level less b (the layer's component of peParam0_g), level b + 1 when 0 < n < 2,
// b + 2 when 1 < n < 3, b + 3 when n > 2 (the next dispatch starts from it). Reads outside the source
// give 0; writes outside a level are dropped.
cbuffer zuMomentBuild : register(b2)
{
    float4 peParam0_g;   // per layer: the target level less the dispatch's source level
    float4 peUnused_g[2];
};

Texture2DArray<float2> zuSourceLevel : register(t0);
RWTexture2DArray<float2> zuLevel1 : register(u1);
RWTexture2DArray<float2> zuLevel2 : register(u2);
RWTexture2DArray<float2> zuLevel3 : register(u3);

groupshared float2 zuA[8][8];
groupshared float2 zuB[8][8];

float zuTarget(uint layer)
{
    return layer == 0 ? peParam0_g.x : (layer == 1 ? peParam0_g.y : (layer == 2 ? peParam0_g.z : peParam0_g.w));
}

float2 zuMean(float2 a, float2 b, float2 c, float2 d) { return (a + b + c + d) * 0.25; }

[numthreads(8, 8, 1)]
void main(uint3 group : SV_GroupID, uint3 thread : SV_GroupThreadID, uint3 global : SV_DispatchThreadID)
{
    const uint layer = group.z;
    const float n = zuTarget(layer);
    const uint tx = thread.x, ty = thread.y;
    uint width, height, layers;
    zuSourceLevel.GetDimensions(width, height, layers);
    if (n > 0.0)
    {
        const uint2 at = uint2(group.x * 8 + tx, group.y * 8 + ty);
        zuA[tx][ty] = at.x < width && at.y < height ? zuSourceLevel.Load(int4(at, layer, 0)) : float2(0.0, 0.0);
    }
    GroupMemoryBarrierWithGroupSync();
    if (n > 0.0 && tx < 4 && ty < 4)
    {
        const float2 m = zuMean(zuA[2 * tx][2 * ty], zuA[2 * tx + 1][2 * ty], zuA[2 * tx][2 * ty + 1], zuA[2 * tx + 1][2 * ty + 1]);
        zuB[tx][ty] = m;
        if (n < 2.0)
            zuLevel1[uint3(group.x * 4 + tx, group.y * 4 + ty, layer)] = m;
    }
    GroupMemoryBarrierWithGroupSync();
    if (n > 1.0 && tx < 2 && ty < 2)
    {
        const float2 m = zuMean(zuB[2 * tx][2 * ty], zuB[2 * tx + 1][2 * ty], zuB[2 * tx][2 * ty + 1], zuB[2 * tx + 1][2 * ty + 1]);
        zuA[tx][ty] = m;
        if (n < 3.0)
            zuLevel2[uint3(group.x * 2 + tx, group.y * 2 + ty, layer)] = m;
    }
    GroupMemoryBarrierWithGroupSync();
    if (n > 2.0 && tx == 0 && ty == 0)
        zuLevel3[uint3(group.x, group.y, layer)] = zuMean(zuA[0][0], zuA[1][0], zuA[0][1], zuA[1][1]);
}
