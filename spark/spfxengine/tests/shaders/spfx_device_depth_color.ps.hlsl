// Red for geometry nearer than half depth, green for the rest: tells two triangles apart.
float4 main(float4 position : SV_Position, float2 uv : TEXCOORD0, float depth : TEXCOORD1) : SV_Target {
  return depth < 0.5 ? float4(1, 0, 0, 1) : float4(0, 1, 0, 1);
}
