#pragma once

// The walk behind tov::Actor2::readMeshBuffer over a model file's pack: each draw block of the
// file's keyed meshes goes to the callback with the streams as stored, everything checked against
// the file itself.

#include "zu/pack/packvar.h"
#include "zu/tov/actor.h"

namespace zu::gfx::scene {
class zuModel;
}

// `root` is the file's root (the scene dictionary). With a model, each block carries the
// model-space matrix of its mesh's node; without, the identity. `path` names the file in messages.
// Nothing of the file is kept.
void tovWalkMeshBuffers(const zuPackVar& root, const zu::gfx::scene::zuModel* model, tov::Actor2* actor,
                        const tov::ReadMeshBufferArgs& args, const char* path);
