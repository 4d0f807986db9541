// Zeroes the id-count buffer (the toolkit holder's raw buffer 1: 16 counters of 32 bits), one
// thread a counter; threads past the last counter write nothing.
static const uint zuIdCounterCount = 16;

RWByteAddressBuffer zuIdCounts : register(u0);

[numthreads(64, 1, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    if (id.x < zuIdCounterCount)
        zuIdCounts.Store(id.x * 4, 0);
}
