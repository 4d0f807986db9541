// Zeroes the histogram's 256 bins (red, green, blue and luma counters each), one thread a bin in
// one group.
RWStructuredBuffer<uint4> histogramBuffer : register(u0);

[numthreads(256, 1, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    if (id.x < 256)
        histogramBuffer[id.x] = uint4(0, 0, 0, 0);
}
