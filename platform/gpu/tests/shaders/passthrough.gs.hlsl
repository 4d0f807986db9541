// Hands each triangle on unchanged, to show a geometry stage between the vertex and pixel stages.
struct VertexOut
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
    float4 tint : COLOR0;
};

[maxvertexcount(3)]
void main(triangle VertexOut input[3], inout TriangleStream<VertexOut> output)
{
    for (int i = 0; i < 3; ++i)
        output.Append(input[i]);
}
