// Counts the pixels of each object id of the G-buffer's id target (RT3, one 32-bit id a texel) into
// the id-count buffer (the toolkit holder's raw buffer 1: 16 counters of 32 bits): counter i, at
// byte 4i, gains one for every texel holding i; ids past the last counter are not counted. One
// thread a texel, 16 x 16 a group; threads outside the target count nothing, so the partial groups
// at its edges count their texels.
static const uint zuIdCounterCount = 16;

Texture2D<uint> zuIds : register(t0);
RWByteAddressBuffer zuIdCounts : register(u0);

[numthreads(16, 16, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    uint width, height;
    zuIds.GetDimensions(width, height);
    if (id.x >= width || id.y >= height)
        return;
    const uint objectId = zuIds.Load(int3(id.xy, 0));
    if (objectId < zuIdCounterCount)
        zuIdCounts.InterlockedAdd(objectId * 4, 1);
}
