// A triangle that covers the whole target, from the vertex index alone, with texture coordinates
// running 0 to 1 across the target.
struct VertexOut
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};

VertexOut main(uint id : SV_VertexID)
{
    VertexOut output;
    float2 uv = float2((id << 1) & 2, id & 2);
    output.uv = uv;
    output.position = float4(uv * float2(2.0, -2.0) + float2(-1.0, 1.0), 0.0, 1.0);
    return output;
}
