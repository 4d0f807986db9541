// One debug line record becomes line strips: kind 0 a wire box (the unit cube's 12 edges), 1 a wire
// sphere (three circles of radius 0.5), 2 a wire cylinder (two circles and 10 sides), each placed by
// the rows a, b, c, d; 3 a world-space segment from a to b; 4 a clip-space segment from a to b.
#include "frame_constants.hlsli"

struct LineIn
{
    float4 a : TEXCOORD0;
    float4 b : TEXCOORD1;
    float4 c : TEXCOORD2;
    float4 d : TEXCOORD3;
    float4 color : COLOR0;
    nointerpolation uint kind : TEXCOORD4;
};

struct PixelIn
{
    float4 position : SV_Position;
    float4 color : COLOR0;
};

static const float kCircleStep = 0.161107317;
static const float kSideStep = 0.69813168;

float4 place(LineIn r, float3 p)
{
    float4 world = p.x * r.a + p.y * r.b + p.z * r.c + r.d;
    return mul(float4(world.xyz, 1.0), viewProjection_g);
}

void emit(float4 clip, float4 color, inout LineStream<PixelIn> stream)
{
    PixelIn v;
    v.position = clip;
    v.color = color;
    stream.Append(v);
}

void segment(LineIn r, float3 p, float3 q, inout LineStream<PixelIn> stream)
{
    emit(place(r, p), r.color, stream);
    emit(place(r, q), r.color, stream);
    stream.RestartStrip();
}

// A closed circle of radius 0.5 of 40 points; plane 0 xy, 1 xz, 2 yz; y offset for plane 1.
void circle(LineIn r, int plane, float y, inout LineStream<PixelIn> stream)
{
    for (int i = 0; i <= 40; ++i)
    {
        float s = sin(i * kCircleStep) * 0.5, c = cos(i * kCircleStep) * 0.5;
        float3 p = plane == 0 ? float3(c, s, 0) : plane == 1 ? float3(c, y, s) : float3(0, c, s);
        emit(place(r, p), r.color, stream);
    }
    stream.RestartStrip();
}

[maxvertexcount(128)]
void main(point LineIn input[1], inout LineStream<PixelIn> stream)
{
    LineIn r = input[0];
    if (r.kind == 0)
    {
        for (int i = 0; i < 4; ++i)
        {
            float x = (i & 1) ? 0.5 : -0.5, z = (i & 2) ? 0.5 : -0.5;
            segment(r, float3(x, -0.5, z), float3(x, 0.5, z), stream);
            segment(r, float3(-0.5, x, z), float3(0.5, x, z), stream);
            segment(r, float3(x, z, -0.5), float3(x, z, 0.5), stream);
        }
    }
    else if (r.kind == 1)
    {
        circle(r, 0, 0, stream);
        circle(r, 1, 0, stream);
        circle(r, 2, 0, stream);
    }
    else if (r.kind == 2)
    {
        circle(r, 1, 0.5, stream);
        circle(r, 1, -0.5, stream);
        for (int i = 0; i < 10; ++i)
        {
            float s = sin(i * kSideStep) * 0.5, c = cos(i * kSideStep) * 0.5;
            segment(r, float3(c, 0.5, s), float3(c, -0.5, s), stream);
        }
    }
    else if (r.kind == 3)
    {
        emit(mul(float4(r.a.xyz, 1.0), viewProjection_g), r.color, stream);
        emit(mul(float4(r.b.xyz, 1.0), viewProjection_g), r.color, stream);
        stream.RestartStrip();
    }
    else if (r.kind == 4)
    {
        emit(r.a, r.color, stream);
        emit(r.b, r.color, stream);
        stream.RestartStrip();
    }
}
