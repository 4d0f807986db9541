// Positions straight to clip space; the texture coordinate and the depth follow the position.
struct DeviceTestVertexOut {
  float4 position : SV_Position;
  float2 uv : TEXCOORD0;
  float depth : TEXCOORD1;
};

DeviceTestVertexOut main(float3 position : POSITION) {
  DeviceTestVertexOut output;
  output.position = float4(position.xy, 0.5, 1.0);
  output.uv = float2(position.x * 0.5 + 0.5, 0.5 - position.y * 0.5);
  output.depth = position.z;
  return output;
}
