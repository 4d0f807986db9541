// Takes its attributes by location, as pipelines describe vertex input.
struct VertexIn
{
    float2 position : LOCATION0;
    float4 color : LOCATION1;
};

struct VertexOut
{
    float4 position : SV_Position;
    float4 color : COLOR0;
};

VertexOut main(VertexIn input)
{
    VertexOut output;
    output.position = float4(input.position, 0.5, 1.0);
    output.color = input.color;
    return output;
}
