// Debug line records pass through to the geometry stage; the colour's alpha is scaled by the pass's
// strength (faint for the parts hidden behind the scene).
cbuffer zuDebugVS : register(b2)
{
    float4 debugRenderParam;
};

struct LineRecord
{
    float4 a : LOCATION0;
    float4 b : LOCATION1;
    float4 c : LOCATION2;
    float4 d : LOCATION3;
    float4 color : LOCATION4;
    uint kind : LOCATION5;
};

struct LineOut
{
    float4 a : TEXCOORD0;
    float4 b : TEXCOORD1;
    float4 c : TEXCOORD2;
    float4 d : TEXCOORD3;
    float4 color : COLOR0;
    nointerpolation uint kind : TEXCOORD4;
};

LineOut main(LineRecord input)
{
    LineOut output;
    output.a = input.a;
    output.b = input.b;
    output.c = input.c;
    output.d = input.d;
    output.color = float4(input.color.rgb, input.color.a * debugRenderParam.x);
    output.kind = input.kind;
    return output;
}
