// The occlusion tests' pixel stage (the mesh's depth-only shape, the shared box): only the samples
// that pass the depth test count, so it writes nothing.
void main(float4 position : SV_Position)
{
}
