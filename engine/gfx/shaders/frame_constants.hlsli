// The frame's block (holder constant buffer 0, b0, 576 bytes), filled once per frame. Matrices are
// stored transposed (see shader_common.hlsli): mul(row vector, matrix) applies them.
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
    float4 time_g;                // y: time in seconds
    float4 qualitySwitch_g;
    float4 cameraParam_g;         // vertical field of view (radians), aspect, near and far of the linear depth
    float4 motionBlurParam_g;
    float4 cameraParamPreCalc_g;  // 1 / (far - near), tan(field of view / 2), 0, 1
    float4x4 prevViewInverse_g;
    uint4 deciamals_g;            // y: the frame counter
};

// The view distance of a linear depth d (0 at near, 1 at far; G-buffer RT4).
float zuViewDistance(float d) { return cameraParam_g.z + d * (cameraParam_g.w - cameraParam_g.z); }

// The world position of a G-buffer pixel: the view-space point through its screen position (0 to 1
// from the top left) at the view distance of its linear depth, then the inverse view.
float3 zuWorldPositionFromLinearDepth(float2 screenUV, float linearDepth)
{
    float d = zuViewDistance(linearDepth);
    float4 viewPos = float4(d * (2.0 * screenUV.x - 1.0) * cameraParamPreCalc_g.y * cameraParam_g.y,
                            d * (1.0 - 2.0 * screenUV.y) * cameraParamPreCalc_g.y, -d, 1.0);
    return mul(viewPos, viewInverse_g).xyz;
}

#endif
