// The sprite shader's vertex stage: camera-facing quads the kit built on the processor, moved into
// clip space by the view's view-projection matrix (vertex registers 0-3, rows, points as rows).
cbuffer SpriteVertexConstants : register(b0)
{
    row_major float4x4 viewProjection;
};

struct SpriteVertexIn
{
    float3 position : POSITION;
    float4 color : COLOR0;
    float2 uv : TEXCOORD0;
};

struct SpriteVertexOut
{
    float4 position : SV_Position;
    float4 color : COLOR0;
    float2 uv : TEXCOORD0;
};

SpriteVertexOut main(SpriteVertexIn input)
{
    SpriteVertexOut output;
    output.position = mul(float4(input.position, 1.0), viewProjection);
    output.color = input.color;
    output.uv = input.uv;
    return output;
}
