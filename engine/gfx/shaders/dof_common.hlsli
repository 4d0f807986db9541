// What the depth-of-field passes share: the frame's and the depth of field's blocks, the G-buffer's
// draw index (RT3) and linear depth (RT4), the point sampler, and the flag of an object that takes
// part (draw mask 0x8).
#ifndef ZU_DOF_COMMON_HLSLI
#define ZU_DOF_COMMON_HLSLI

#include "frame_constants.hlsli"
#include "draw_parameters.hlsli"
#include "dof_constants.hlsli"

static const uint ZU_DOF_FLAG = 0x8;
// The focus pass's weight of a sharp pixel per sprite of the grid (about 1 / 1843.2).
static const float ZU_DOF_FOCUS_WEIGHT = 0.000542535;

// Whether the object drawn at a G-buffer texel takes part.
bool zuDofFlagAt(Texture2D<uint> ids, int2 texel)
{
    return (zuDrawRecord(ids.Load(int3(texel, 0))).param0.z & ZU_DOF_FLAG) != 0;
}

#endif
