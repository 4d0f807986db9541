// Writes each texel's coordinates (times 10) into an unsigned-integer image.
RWTexture2D<uint4> target : register(u0);

[numthreads(1, 1, 1)]
void main(uint3 id : SV_DispatchThreadID) {
  target[id.xy] = uint4(id.x * 10, id.y * 10, 7, 255);
}
