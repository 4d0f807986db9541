// Writes two colours from a constant buffer: under a dual-source blend state they are the two
// sources of render target 0, otherwise they go to render targets 0 and 1.
cbuffer Outputs : register(b0)
{
    float4 first;
    float4 second;
};

struct PixelOut
{
    float4 first : SV_Target0;
    float4 second : SV_Target1;
};

PixelOut main(float4 position : SV_Position)
{
    PixelOut output;
    output.first = first;
    output.second = second;
    return output;
}
