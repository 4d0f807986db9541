// Sprites: a quad in clip space with its texture coordinates and colour, passed through.
struct VertexIn {
  float2 position : POSITION;
  float2 uv : TEXCOORD0;
  float4 color : COLOR0;
};

struct VertexOut {
  float4 position : SV_Position;
  float2 uv : TEXCOORD0;
  float4 color : COLOR0;
};

VertexOut main(VertexIn input) {
  VertexOut output;
  output.position = float4(input.position, 0.0, 1.0);
  output.uv = input.uv;
  output.color = input.color;
  return output;
}
