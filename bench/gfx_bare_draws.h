#pragma once

// A mesh's G-buffer draws written as bare zuContext calls over the mesh's own pipelines and buffers
// (per batch: the pushed transforms, the pipeline the G-buffer draw mode picks, the stencil reference,
// the buffers and the draw): what the mesh and frame benchmarks hold the engine's recording against.

#include <cstdint>

#include "zu/gfx/context.h"
#include "zu/gfx/mesh.h"
#include "zu/gfx/pipeline.h"
#include "zu/sg/transformpiece.h"

inline void recordBareBatches(zuContext* c, zu::gfx::scene::zuMesh* mesh) {
  using zu::gfx::scene::zuMesh;
  for (uint32_t b = 0; b < mesh->pipelineSets().size(); ++b) {
    zuPipeline* p = mesh->pipelineSets()[b].pipelines[zuMesh::MAIN_NO_DEPTH_WRITE].get();
    const zu::sg::zuMatrix pushed[2] = {mesh->transformData()[0], mesh->previousTransform()};
    c->pushConstants({zvkCMD_PUSH_CONSTANTS_ARGS_CODE, p->getZvkPipeline(), 1, 0, sizeof pushed, pushed});
    c->bindPipeline(p);
    c->setStencilReference(0);
    c->bindIndexBuffer(mesh->getIndexBuffer(b), zvkFormat(mesh->getIndexFormat(b)), 0);
    c->bindVertexBuffer(0, mesh->getVertexBuffer(), 0);
    const zuDrawBlock& block = mesh->getDrawBatch(b);
    c->drawIndexed(block.indexCount, block.indexOffset, 0);
  }
}
