// A triangle that covers the whole target, from the vertex index alone. The texture coordinate runs
// 0 to 1 across the target from the top left, in xy and again in zw (the layout of the tasks'
// triangle, whose xy is the coordinate inside a reserved-size target), so one pixel shader serves both.
struct VertexOut
{
    float4 position : SV_Position;
    float4 uv : TEXCOORD0;
};

VertexOut main(uint id : SV_VertexID)
{
    VertexOut output;
    float2 uv = float2((id << 1) & 2, id & 2);
    output.uv = float4(uv, uv);
    output.position = float4(uv * float2(2.0, -2.0) + float2(-1.0, 1.0), 0.0, 1.0);
    return output;
}
