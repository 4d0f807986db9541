// The gizmo's colour, and its part identifier put together again from its four bytes (the second
// channel 0).
struct ToolUIPixel
{
    float4 position : SV_Position;
    float4 color : COLOR0;
    nointerpolation float4 idBytes : TEXCOORD0;
};

struct ToolUIOutput
{
    float4 color : SV_Target0;
    uint2 id : SV_Target1;
};

ToolUIOutput main(ToolUIPixel input)
{
    uint4 b = uint4(input.idBytes * 256.0);
    ToolUIOutput output;
    output.color = input.color;
    output.id = uint2((b.x << 24) | (b.y << 16) | (b.z << 8) | b.w, 0);
    return output;
}
