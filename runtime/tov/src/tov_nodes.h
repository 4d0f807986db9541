#pragma once

// The instance handle: a settled handle without a target that stands for the instance itself in the
// flat property functions; made and released by the render loop.

struct tovInstanceData;

void tovCreateInstanceHandle(tovInstanceData* instance);
void tovReleaseInstanceHandle(tovInstanceData* instance);
