// The test render context's one pixel shader: every pixel of a draw in one colour, so a frame reads
// back as the drawn meshes' silhouette.
float4 main() : SV_Target
{
    return float4(1.0, 0.5, 0.25, 1.0);
}
