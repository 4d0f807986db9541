// Writes one value per thread into a structured buffer.
RWStructuredBuffer<uint> values : register(u0);

[numthreads(4, 1, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    values[id.x] = id.x * 3 + 1;
}
