// Writes a gradient into a storage texture and a value per thread into a structured buffer.
RWTexture2D<float4> target : register(u1);
RWStructuredBuffer<uint> values : register(u2);

cbuffer Params : register(b0)
{
    uint4 params;   // x: value added to every entry, y: row width
};

[numthreads(4, 4, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    target[id.xy] = float4(id.x / 8.0, id.y / 8.0, 0.0, 1.0);
    values[id.y * params.y + id.x] = id.x * 100 + id.y + params.x;
}
