// Each triangle of a sphere as the closed outline of its edges, at half the alpha.
struct PixelIn
{
    float4 position : SV_Position;
    float4 color : COLOR0;
};

[maxvertexcount(4)]
void main(triangle PixelIn input[3], inout LineStream<PixelIn> stream)
{
    for (int i = 0; i < 4; ++i)
    {
        PixelIn v = input[i % 3];
        v.color.a *= 0.5;
        stream.Append(v);
    }
    stream.RestartStrip();
}
