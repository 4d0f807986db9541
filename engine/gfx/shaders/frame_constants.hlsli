// The frame's block (holder constant buffer 0, b0) up to the screen sizes: what the full-screen
// triangle needs of it.
#ifndef ZU_FRAME_CONSTANTS_HLSLI
#define ZU_FRAME_CONSTANTS_HLSLI

cbuffer FrameConstants : register(b0)
{
    float4x4 view_g;
    float4x4 projection_g;
    float4x4 viewProjection_g;
    float4x4 viewInverse_g;
    float4x4 prevViewProjection_g;
    float4 eye_g;
    float4 lookAt_g;
    float4 lightDir_g;
    float4 lightColor_g;
    float4 screenSize_g;          // width, height, 1 / width, 1 / height
    float4 screenReserveSize_g;   // the same for the reserved render-target size
};

#endif
