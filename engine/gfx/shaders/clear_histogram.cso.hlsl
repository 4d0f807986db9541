// Zeroes the luminance histogram's bins.
RWStructuredBuffer<uint> histogram : register(u0);

[numthreads(64, 1, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    histogram[id.x] = 0;
}
