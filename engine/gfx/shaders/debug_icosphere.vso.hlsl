// A sphere instance's 60 control points: the 20 faces of an icosahedron of radius 0.5, each corner
// carrying the instance's placement and its colour, whose alpha is scaled by the pass's strength.
cbuffer zuDebugVS : register(b2)
{
    float4 debugRenderParam;
};

struct Instance
{
    float4 a : LOCATION0;
    float4 b : LOCATION1;
    float4 c : LOCATION2;
    float4 d : LOCATION3;
    float4 color : LOCATION4;
    uint kind : LOCATION5;
    uint vertex : SV_VertexID;
};

struct ControlPoint
{
    float3 position : TEXCOORD0;
    float4 a : TEXCOORD1;
    float4 b : TEXCOORD2;
    float4 c : TEXCOORD3;
    float4 d : TEXCOORD4;
    float4 color : COLOR0;
};

static const float kPhi = 1.61803398875;

static const float3 kCorners[12] = {
    float3(-1, kPhi, 0), float3(1, kPhi, 0), float3(-1, -kPhi, 0), float3(1, -kPhi, 0),
    float3(0, -1, kPhi), float3(0, 1, kPhi), float3(0, -1, -kPhi), float3(0, 1, -kPhi),
    float3(kPhi, 0, -1), float3(kPhi, 0, 1), float3(-kPhi, 0, -1), float3(-kPhi, 0, 1),
};

static const uint kFaces[60] = {
    0, 11, 5, 0, 5, 1, 0, 1, 7, 0, 7, 10, 0, 10, 11,
    1, 5, 9, 5, 11, 4, 11, 10, 2, 10, 7, 6, 7, 1, 8,
    3, 9, 4, 3, 4, 2, 3, 2, 6, 3, 6, 8, 3, 8, 9,
    4, 9, 5, 2, 4, 11, 6, 2, 10, 8, 6, 7, 9, 8, 1,
};

ControlPoint main(Instance input)
{
    ControlPoint output;
    output.position = normalize(kCorners[kFaces[input.vertex % 60]]) * 0.5;
    output.a = input.a;
    output.b = input.b;
    output.c = input.c;
    output.d = input.d;
    output.color = float4(input.color.rgb, input.color.a * debugRenderParam.x);
    return output;
}
