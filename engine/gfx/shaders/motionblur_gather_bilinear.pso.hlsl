// The motion blur's gather reading each sample through the linear sampler.
#define ZU_GATHER_BILINEAR
#include "motionblur_gather_common.hlsli"
