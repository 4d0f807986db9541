#pragma once

// The kit core's side of kit_state.h: opening and closing the state at set-up, and the frame's
// statistics record the core fills and getStatistics copies out.

#include "spark/sprite_particles/src/kit_state.h"

namespace sprite_particles {

// At initialize: keeps a copy of the parameter; views, statistics and peaks start at zero.
void openKitState(const InitializeParameter& parameter);
// At finalize: runs the drawing's teardown (once), then forgets the parameter, views and counts.
void closeKitState();

// The frame's statistics and the peaks since initialize (zero outside set-up).
Statistics& kitStatistics();
PeakStatistics& kitPeaks();
// At the start of every update: the frame's draw rows, draw counts and sprite memory use are kept as
// the last frame's, then go back to 0 with the frame's draw totals.
void beginFrameStatistics();
// Copies the draw rows, draw counts and sprite memory use getStatistics answers into `out`: this
// frame's once it has begun drawing, else the last frame's.
void copyFrameDrawStatistics(Statistics* out);

}  // namespace sprite_particles
