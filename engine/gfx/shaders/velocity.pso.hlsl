// The motion blur's velocity pass: one over the view's velocity map. The pass draws it through the
// blend entry that writes no colour, so the map keeps the velocities the G-buffer wrote.
float4 main(float4 position : SV_Position) : SV_Target0
{
    return float4(1.0, 1.0, 1.0, 1.0);
}
