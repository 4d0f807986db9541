// The depth-of-field block (holder constant buffer 5, b2, 24 bytes) and the blur amount of a view distance: none inside the focus band, growing to full over the fade width.
#ifndef ZU_DOF_CONSTANTS_HLSLI
#define ZU_DOF_CONSTANTS_HLSLI

cbuffer DofConstants : register(b2)
{
    float dofFocusPos;
    float dofFocusRange;
    float dofFadeWidth;
    float dofCocSize;
    float dofSpriteCountX;
    float dofSpriteCountY;
};

float zuDofBlurAmount(float z)
{
    return min(max(abs(dofFocusPos - z) - dofFocusRange, 0.0) / max(dofFadeWidth, 0.0001), 1.0);
}

#endif
