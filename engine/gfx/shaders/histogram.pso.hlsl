// The histogram's lines: the colour their vertices hand on.
struct PixelIn
{
    float4 position : SV_Position;
    float4 color : COLOR0;
};

float4 main(PixelIn input) : SV_Target0
{
    return input.color;
}
