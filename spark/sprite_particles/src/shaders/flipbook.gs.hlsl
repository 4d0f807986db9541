// The flipbook shader's geometry stage: expands each point into a quad around its sprite's centre
// and gives it the texture rectangle of the sprite's frame, which the flipbook compute pass wrote.
//
// FLIPBOOK_FACING 0: faces the camera, unrotated.
//                 1: faces the camera, turned by the sprite's rotation.
//                 2: stands upright (turns about the world's Y axis toward the camera).
//                 3: lies flat in the world's XZ plane, turned by the sprite's rotation.
#ifndef FLIPBOOK_FACING
#define FLIPBOOK_FACING 0
#endif

#define FLIPBOOK_SPRITES_PER_DRAW 256

cbuffer FlipbookView : register(b0)
{
    row_major float4x4 viewProjection;
    float4 cameraRight;   // world space
    float4 cameraUp;      // world space
    uint4 batchGrid;      // x: first rectangle of the batch's grid, y: frames in the grid
};

struct FlipbookSprite
{
    float4 centerSize;    // xyz centre, w edge length
    float4 color;
    float4 rotationFrame; // x rotation (radians), y frame
};

cbuffer FlipbookSprites : register(b1)
{
    FlipbookSprite sprites[FLIPBOOK_SPRITES_PER_DRAW];
};

StructuredBuffer<float4> frameRects : register(t0);

struct FlipbookPoint
{
    uint sprite : SPRITE;
};

struct FlipbookPixelIn
{
    float4 position : SV_Position;
    float4 color : COLOR0;
    float2 uv : TEXCOORD0;
};

[maxvertexcount(4)]
void main(point FlipbookPoint input[1], inout TriangleStream<FlipbookPixelIn> output)
{
    FlipbookSprite sprite = sprites[min(input[0].sprite, FLIPBOOK_SPRITES_PER_DRAW - 1)];
    float half = sprite.centerSize.w * 0.5;
    float3 right = cameraRight.xyz;
    float3 up = cameraUp.xyz;
#if FLIPBOOK_FACING == 2
    right = normalize(float3(cameraRight.x, 0.0, cameraRight.z) + float3(1e-6, 0.0, 0.0));
    up = float3(0.0, 1.0, 0.0);
#elif FLIPBOOK_FACING == 3
    right = float3(1.0, 0.0, 0.0);
    up = float3(0.0, 0.0, 1.0);
#endif
#if FLIPBOOK_FACING == 1 || FLIPBOOK_FACING == 3
    float s = sin(sprite.rotationFrame.x);
    float c = cos(sprite.rotationFrame.x);
    float3 turnedRight = right * c + up * s;
    up = up * c - right * s;
    right = turnedRight;
#endif
    uint frames = max(batchGrid.y, 1u);
    float4 rect = frameRects[batchGrid.x + uint(sprite.rotationFrame.y) % frames];
    const float2 corners[4] = { float2(-1.0, 1.0), float2(1.0, 1.0), float2(-1.0, -1.0), float2(1.0, -1.0) };
    [unroll]
    for (int i = 0; i < 4; ++i)
    {
        float3 world = sprite.centerSize.xyz + (right * corners[i].x + up * corners[i].y) * half;
        FlipbookPixelIn vertex;
        vertex.position = mul(float4(world, 1.0), viewProjection);
        vertex.color = sprite.color;
        vertex.uv = float2(corners[i].x < 0.0 ? rect.x : rect.z, corners[i].y > 0.0 ? rect.y : rect.w);
        output.Append(vertex);
    }
    output.RestartStrip();
}
