#pragma once

// The actor-position markers of the debug display: while the instance's switch is on, every actor of
// the scene is marked at its world matrix on the renderer's debug-shape queue, once a frame after the
// main view. The switch is the byte the tweak panel's "tov_showActorPosition" value sets.

struct tovInstanceData;

// Turns the markers on or off from the next frame on (any thread).
void tovSetShowActorPosition(tovInstanceData* instance, bool show);
bool tovShowActorPosition(tovInstanceData* instance);

// The frame's step (render thread, under the frame lock): with the switch on and a debug-shape queue,
// a yellow (255, 255, 0, 255) marker at each actor's world matrix, its axes scaled by 8. Nothing in
// the game's build, which has no debug-shape queue.
void tovDrawActorMarkers(tovInstanceData* instance);
