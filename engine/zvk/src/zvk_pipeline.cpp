/*
 * Creates and destroys pipeline objects for graphics and compute. Both create calls take the same
 * path: check the arguments, run the shared layout check, allocate a tagged object, then let its
 * dx11 member build the native side. The caller passes in a pointer that is already null and
 * receives the object through it on success alone; a build that fails frees the object again.
 * Destruction runs in the opposite direction and needs the instance stored at creation.
 */
#include "engine/zvk/src/zvk_internal.h"

namespace {

// Lets through up to 8 set layouts and at most one push constant range. Range counts 2 to 8 pass
// the first count test and are refused by the second with a log line; 9 and up get the other
// message. With a count of 0 the pushConstantRanges array is not read.
zvkStatus checkLayout(const zvkPipelineLayoutDesc& layout) {
  if (layout.setLayoutCount >= 9)
    return zvkFail(zvkERROR_INVALID_ARGS,
                   "[%s] <zvkCreateGraphicsPipeline()/zvkCreateComputePipeline()> デスクリプタセットが多すぎる", kInvalid);
  if (layout.pushConstantRangeCount >= 9)
    return zvkFail(zvkERROR_INVALID_ARGS,
                   "[%s] <zvkCreateGraphicsPipeline()/zvkCreateComputePipeline()> pushConstantRange が多すぎる", kInvalid);
  if (layout.pushConstantRangeCount >= 2) {
    zuLogError("PushConstantsは 1 つだけ（将来修正するかも）");
    return zvkFail(zvkERROR_INVALID_ARGS);
  }
  if (layout.pushConstantRangeCount == 1) {
    const zvkPushConstantRange& r = layout.pushConstantRanges[0];
    if (r.offset != 0) {
      zuLogError("PushConstantsのoffsetは必ず 0 に設定（将来修正するかも）");
      return zvkFail(zvkERROR_INVALID_ARGS);
    }
    // The emulated constants are one 128-byte buffer per stage.
    if (r.size > zvkMAX_PUSHCONSTANTS_SIZE)
      return zvkFail(zvkERROR_INVALID_ARGS, "[%s] <zvkCreateGraphicsPipeline()/zvkCreateComputePipeline()> pushConstantRange.size",
                     kInvalid);
  }
  return zvkSUCCESS;
}

}  // namespace

zvkStatus zvkCreateGraphicsPipeline(zvkInstanceData* instance, const zvkCreateGraphicsPipelineArgs* args,
                                    zvkPipelineData** pipeline) {
  if (!instance || !zvk::hasTag(instance, zvk::kTagInstance) || !pipeline || !args)
    return zvkFail(zvkERROR_INVALID_ARGS, "[%s] <zvkCreateGraphicsPipeline() InvalidData", kInvalid);
  // Overwriting a non-null handle would lose the caller's pointer to an existing object, so the
  // caller has to clear it first.
  if (*pipeline)
    return zvkFail(zvkERROR_INVALID_ARGS,
                   "[%s] <zvkCreateGraphicsPipeline()> 結果代入先のポインタ(*pipeline)がクリアされていません", kInvalid);
  *pipeline = nullptr;
  // The code is compared before the counts, layout or shaders are read, so a record of another
  // kind is refused before its fields are used.
  if (args->code != zvkCREATE_GRAPHICS_PIPELINE_ARGS_CODE) return zvkFail(zvkERROR_VERSION_MISMATCH);
  // At most 5 shaders and 16 attachments; zero passes both tests.
  if (args->shaderCount >= 6)
    return zvkFail(zvkERROR_INVALID_ARGS, "[%s] <zvkCreateGraphicsPipeline()> シェーダが多すぎる", kInvalid);
  if (args->attachmentCount > 16)
    return zvkFail(zvkERROR_INVALID_ARGS, "[%s] <zvkCreateGraphicsPipeline()> アタッチメントが多すぎる", kInvalid);
  zvkStatus status = checkLayout(args->layout);
  if (status != zvkSUCCESS) return status;
  // Shader handles are read while the pipeline takes its references.
  for (uint32_t i = 0; i < args->shaderCount; ++i)
    if (!zvk::hasTag(args->shaders[i], zvk::kTagShader))
      return zvkFail(zvkERROR_INVALID_ARGS, "[%s] <zvkCreateGraphicsPipeline() InvalidData", kInvalid);

  zvkPipelineData* object = zvk::allocateObject<zvkPipelineData>(zvk::kTagPipeline);
  if (!object) return zvkFail(zvkERROR_OUTOFMEMORY);
  object->instance = instance;
  status = object->dx11.createGraphics(instance->dx11, *args);
  if (status != zvkSUCCESS) {
    // The last shader's name stands for the pipeline in the failure line. With no shaders there is
    // no last element to index, hence the empty text.
    const char* name = args->shaderCount ? args->shaders[args->shaderCount - 1]->name.str() : "";
    zvkFail(status, "[%s] <zvkCreateGraphicsPipeline(%s)> create failed.", zvkGetStatusName(status), name);
    zvk::freeObject(object);
    return status;
  }
  *pipeline = object;
  return zvkSUCCESS;
}

zvkStatus zvkCreateComputePipeline(zvkInstanceData* instance, const zvkCreateComputePipelineArgs* args,
                                   zvkPipelineData** pipeline) {
  if (!instance || !zvk::hasTag(instance, zvk::kTagInstance) || !pipeline || !args)
    return zvkFail(zvkERROR_INVALID_ARGS);
  if (*pipeline)
    return zvkFail(zvkERROR_INVALID_ARGS,
                   "[%s] <zvkCreateComputePipeline()> 結果代入先のポインタ(*pipeline)がクリアされていません", kInvalid);
  *pipeline = nullptr;
  if (args->code != zvkCREATE_COMPUTE_PIPELINE_ARGS_CODE) return zvkFail(zvkERROR_VERSION_MISMATCH);
  zvkStatus status = checkLayout(args->layout);
  if (status != zvkSUCCESS) return status;
  if (!zvk::hasTag(args->shader, zvk::kTagShader)) return zvkFail(zvkERROR_INVALID_ARGS);
  zvkPipelineData* object = zvk::allocateObject<zvkPipelineData>(zvk::kTagPipeline);
  if (!object) return zvkFail(zvkERROR_OUTOFMEMORY);
  object->instance = instance;
  status = object->dx11.createCompute(instance->dx11, *args);
  if (status != zvkSUCCESS) {
    zvkFail(status);
    zvk::freeObject(object);
    return status;
  }
  *pipeline = object;
  return zvkSUCCESS;
}

zvkStatus zvkDestroyPipeline(zvkPipelineData* pipeline) {
  if (!zvk::hasTag(pipeline, zvk::kTagPipeline)) return zvkFail(zvkERROR_INVALID_ARGS);
  // Submissions are settled before the native side is released. The object is freed last because
  // both earlier steps read from it.
  zvk::settleSubmissions(pipeline->instance);
  pipeline->dx11.release();
  zvk::freeObject(pipeline);
  return zvkSUCCESS;
}
