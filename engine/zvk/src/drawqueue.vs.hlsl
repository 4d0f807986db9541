// The draw queue's vertex stage: positions times the batch's view-projection (row vector times
// matrix); texture coordinate, texture slot and colour passed on.
cbuffer DrawQueueConstants : register(b10)
{
    row_major float4x4 g_ViewProjection;
    float4 g_ColorCorrect[3];
    float4 g_params;
};

struct VertexIn
{
    float3 position : LOCATION0;
    float4 uvSlot : LOCATION1;
    float4 color : LOCATION2;
};

struct VertexOut
{
    float4 position : SV_Position;
    float3 uvSlot : TEXCOORD0;
    float4 color : COLOR0;
};

VertexOut main(VertexIn input)
{
    VertexOut output;
    output.position = mul(float4(input.position, 1.0), g_ViewProjection);
    output.uvSlot = input.uvSlot.xyz;
    output.color = input.color;
    return output;
}
