// Every texel of the unsigned depth image to all bits set (the farthest depth), 16 x 16 a group;
// threads past its edge write nothing.
RWTexture2D<uint> zuCurrentDepthWords : register(u1);

[numthreads(16, 16, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    uint width, height;
    zuCurrentDepthWords.GetDimensions(width, height);
    if (id.x < width && id.y < height)
        zuCurrentDepthWords[id.xy] = 0xFFFFFFFFu;
}
