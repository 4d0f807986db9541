// The motion blur's gather reading each sample's texel.
#include "motionblur_gather_common.hlsli"
