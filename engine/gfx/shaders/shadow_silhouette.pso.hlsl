// The silhouette shadow: the hard comparison, with the shadow's edge moved inside the texel by the
// run of edge texels around it (how far along the run the pixel lies), so the border follows the
// caster's outline rather than the texel grid. Every read is a point sample at level 0 of the
// cascade's layer. The result is the lit value itself, not limited by the static shadow.
#include "shadow_resolve_common.hlsli"

Texture2DArray<float> txShadowDepth_Texture : register(t8);

static const float kEdgeStep = 0.001;

float zuDepthAt(float2 uv, uint layer) { return txShadowDepth_Texture.SampleLevel(samPoint_Sampler, float3(uv, layer), 0); }

// The edge code at uv: toward the side whose neighbour differs more from the centre.
float2 zuEdgeCode(float2 uv, uint layer, float o, out float z0, out float4 around)
{
    z0 = zuDepthAt(uv, layer);
    around = float4(zuDepthAt(uv + float2(-o, 0), layer), zuDepthAt(uv + float2(o, 0), layer),
                    zuDepthAt(uv + float2(0, -o), layer), zuDepthAt(uv + float2(0, o), layer));   // left, right, up, down
    const float dx = abs(around.y - z0) - abs(around.x - z0);
    const float dy = abs(around.w - z0) - abs(around.z - z0);
    return float2(abs(dx) >= kEdgeStep ? sign(dx) : 0.0, abs(dy) >= kEdgeStep ? sign(dy) : 0.0);
}

// One search along a direction from uv: the run's length in texels and whether it ends on a turn.
void zuSearch(float2 uv, uint layer, float o, float2 direction, float2 e, bool horizontal, out float count,
              out float flag)
{
    count = 1.0;
    flag = 0.0;
    float previous = horizontal ? e.x : e.y;
    for (int i = 1; i <= 32; ++i)
    {
        const float2 p = uv + float(i) * direction;
        const float along = horizontal ? p.x : p.y;
        if (along < 0.0 || along > 1.0)
            return;
        float z;
        float4 around;
        const float2 code = zuEdgeCode(p, layer, o, z, around);
        if (dot(code, e) < 0.1)
        {
            flag = previous * (horizontal ? code.x : code.y) < -0.5 ? 1.0 : 0.0;
            return;
        }
        count += 1.0;
        previous = horizontal ? code.x : code.y;
    }
}

float4 main(ShadowIn input) : SV_Target0
{
    const ShadowPixel p = zuShadowPixel(input);
    float4 answered;
    if (zuShadowAnswered(p, false, answered))
        return answered;
    uint width, height, layers;
    txShadowDepth_Texture.GetDimensions(width, height, layers);
    const float o = 1.0 / float(width);
    const uint layer = p.cascade;
    const float2 uv = zuShadowUV(p);
    const float d = saturate(p.light.z - zuComponent(shadowBias_g, p.cascade));

    float z0;
    float4 n;   // left, right, up, down
    float2 e = zuEdgeCode(uv, layer, o, z0, n);
    const bool pointsFarther = (e.x > 0.5 && n.y > z0 + kEdgeStep) || (e.x < -0.5 && n.x > z0 + kEdgeStep) ||
                               (e.y > 0.5 && n.w > z0 + kEdgeStep) || (e.y < -0.5 && n.z > z0 + kEdgeStep);
    if (pointsFarther)
        e = float2(0.0, 0.0);

    float edgeLit = 1.0;
    if (any(e != 0.0))
    {
        float nL, nR, nU, nD, fL, fR, fU, fD;
        zuSearch(uv, layer, o, float2(-o, 0), e, true, nL, fL);
        zuSearch(uv, layer, o, float2(o, 0), e, true, nR, fR);
        zuSearch(uv, layer, o, float2(0, -o), e, false, nU, fU);
        zuSearch(uv, layer, o, float2(0, o), e, false, nD, fD);
        const float2 f = frac(uv * float(width));
        float hx = 0.0, vy = 0.0;
        if (fL > 0.5)
            hx = (nL - 1.0 + f.x) / (nL + nR - 1.0);
        else if (fR > 0.5)
            hx = (nR - f.x) / (nL + nR - 1.0);
        if (fU > 0.5)
            vy = (nU - 1.0 + f.y) / (nU + nD - 1.0);
        else if (fD > 0.5)
            vy = (nD - f.y) / (nU + nD - 1.0);
        const bool horizontalEnd = fL > 0.5 || fR > 0.5, verticalEnd = fU > 0.5 || fD > 0.5;
        const bool occluderSide = (horizontalEnd && verticalEnd && vy < 1.0 - hx) || (fL * fR + fU + fD >= 2.0) ||
                                  (fU * fD + fL + fR >= 2.0);
        if (occluderSide)
        {
            const float across = e.x > 0.5 ? n.y : (e.x < -0.5 ? n.x : (e.y > 0.5 ? n.w : n.z));
            edgeLit = d < across ? 1.0 : 0.0;
        }
    }
    return zuShadowResult(d < z0 ? edgeLit : 0.0);
}
