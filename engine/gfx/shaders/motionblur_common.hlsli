// What the motion blur's passes share: velocities are stored encoded, v = 2 x texel.xy - 1, in units
// of the scaled tile o (record 22's, 37's and 38's o); the encoded (0.5, 0.5) is no motion.
#ifndef ZU_MOTIONBLUR_COMMON_HLSLI
#define ZU_MOTIONBLUR_COMMON_HLSLI

#include "frame_constants.hlsli"
#include "posteffect_common.hlsli"

static const uint kMotionBlurRecord = 22;
static const uint kNeighborMaxRecord = 37;
static const uint kTileMaxRecord = 38;

float2 zuDecodeVelocity(float4 texel) { return 2.0 * texel.xy - 1.0; }

// Of the two encoded texels, the one whose velocity x o is longer (the first on a tie).
float4 zuLongerVelocity(float4 best, float4 candidate, float o)
{
    return length(zuDecodeVelocity(candidate) * o) > length(zuDecodeVelocity(best) * o) ? candidate : best;
}

#endif
