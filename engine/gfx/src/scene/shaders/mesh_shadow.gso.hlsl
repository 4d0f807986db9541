// Shadow maps: each world-space triangle projected with the cascade's view-projection (b4).

#include "mesh_common.hlsli"

struct GeometryOutput
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};

[maxvertexcount(3)]
void main(triangle zuMeshControlPoint input[3], inout TriangleStream<GeometryOutput> stream)
{
    [unroll] for (uint i = 0; i < 3; ++i) {
        GeometryOutput output;
        output.position = zuProjectCascade(input[i].world);
        output.uv = input[i].uv;
        stream.Append(output);
    }
}
