// Debug lines in their interpolated colour.
struct PixelIn
{
    float4 position : SV_Position;
    float4 color : COLOR0;
};

float4 main(PixelIn input) : SV_Target0
{
    return input.color;
}
