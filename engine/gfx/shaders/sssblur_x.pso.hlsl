// The subsurface blur's x pass: the effect is kept off, and the program writes white.
float4 main(float4 position : SV_Position) : SV_Target0
{
    return float4(1.0, 1.0, 1.0, 1.0);
}
