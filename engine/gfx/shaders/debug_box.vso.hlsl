// A box instance's 36 control points: the cube from -0.5 to 0.5 as two triangles a face, each corner
// with its face's normal, the instance's placement, shape values and colour (alpha scaled by the
// pass's strength).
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
    float3 shape : LOCATION4;
    float4 color : LOCATION5;
    uint vertex : SV_VertexID;
};

struct ControlPoint
{
    float3 position : TEXCOORD0;
    float3 normal : TEXCOORD1;
    float4 a : TEXCOORD2;
    float4 b : TEXCOORD3;
    float4 c : TEXCOORD4;
    float4 d : TEXCOORD5;
    float3 shape : TEXCOORD6;
    float4 color : COLOR0;
};

// Per face: the normal and two axes across it (counter-clockwise seen from outside).
static const float3 kNormals[6] = {
    float3(1, 0, 0), float3(-1, 0, 0), float3(0, 1, 0), float3(0, -1, 0), float3(0, 0, 1), float3(0, 0, -1),
};
static const float3 kAcross[6] = {
    float3(0, 1, 0), float3(0, 0, 1), float3(0, 0, 1), float3(1, 0, 0), float3(1, 0, 0), float3(0, 1, 0),
};
static const float2 kCorner[6] = {
    float2(-1, -1), float2(1, -1), float2(1, 1), float2(-1, -1), float2(1, 1), float2(-1, 1),
};

ControlPoint main(Instance input)
{
    uint face = (input.vertex / 6) % 6, corner = input.vertex % 6;
    float3 n = kNormals[face], u = kAcross[face], v = cross(n, u);
    ControlPoint output;
    output.position = 0.5 * (n + kCorner[corner].x * u + kCorner[corner].y * v);
    output.normal = n;
    output.a = input.a;
    output.b = input.b;
    output.c = input.c;
    output.d = input.d;
    output.shape = input.shape;
    output.color = float4(input.color.rgb, input.color.a * debugRenderParam.x);
    return output;
}
