// A sprite vertex stage for the quad tests: the quad's matrix (b1, column-major) places the corner,
// the colour of its second block (b2, after an identity matrix) tints it.
cbuffer QuadMatrix : register(b1)
{
    float4x4 g_Matrix;
};

cbuffer QuadColor : register(b2)
{
    float4x4 g_ColorMatrix;
    float4 g_Color;
};

// Vertex inputs are named by the place of their element in the vertex format.
struct VertexIn
{
    float4 position : LOCATION0;
    float2 uv : LOCATION1;
};

struct VertexOut
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
    float4 color : COLOR0;
};

VertexOut main(VertexIn input)
{
    VertexOut output;
    output.position = mul(input.position, g_Matrix);
    output.uv = input.uv;
    output.color = g_Color;
    return output;
}
