#include "engine/zvk/src/zvk_internal.h"

namespace {

// The record's version, its item count and its items; shared by creation and update.
zvkStatus checkRecord(const zvkCreateDescriptorSetArgs& args) {
  if (args.code != zvkCREATE_DESCRIPTOR_SET_ARGS_CODE) return zvkFail(zvkERROR_VERSION_MISMATCH);
  if (args.itemCount == 0)
    return zvkFail(zvkERROR_INVALID_ARGS, "[%s] <zvkCreateDescriptorSet()> 空のデスクリプタセットは作れません", kInvalid);
  if (args.itemCount >= 255)
    return zvkFail(zvkERROR_INVALID_ARGS, "[%s] <zvkCreateDescriptorSet()> 指定されたデスクリプタが多すぎます(254 < %d)",
                   kInvalid, static_cast<int>(args.itemCount));
  if (!args.items) return zvkFail(zvkERROR_INVALID_ARGS);
  // Each faulty item has logged its own line.
  if (zvk::zvkValidateDescriptorItems(args.items, args.itemCount) != 0) return zvkERROR_INVALID_ARGS;
  return zvkSUCCESS;
}

}  // namespace

zvkStatus zvkCreateDescriptorSet(zvkInstanceData* instance, const zvkCreateDescriptorSetArgs* args,
                                 zvkDescriptorSetData** descriptorSet) {
  if (!instance || !descriptorSet || !args) return zvkFail(zvkERROR_INVALID_ARGS);
  if (*descriptorSet)
    return zvkFail(zvkERROR_INVALID_ARGS,
                   "[%s] <zvkCreateDescriptorSet()> 結果代入先のポインタ(*descriptorSet)がクリアされていません", kInvalid);
  *descriptorSet = nullptr;
  if (zvkStatus status = checkRecord(*args)) return status;
  zvkDescriptorSetData* object = zvk::allocateObject<zvkDescriptorSetData>(zvk::kTagDescriptorSet);
  if (!object) return zvkFail(zvkERROR_OUTOFMEMORY);
  object->instance = instance;
  object->dx11.build(args->items, args->itemCount);
  *descriptorSet = object;
  return zvkSUCCESS;
}

// Checked as creation checks: a set rebuilt from unchecked items would bind outside the register
// files at replay.
zvkStatus zvkUpdateDescriptorSet(zvkInstanceData* instance, const zvkCreateDescriptorSetArgs* args,
                                 zvkDescriptorSetData** descriptorSet) {
  if (!instance || !descriptorSet || !args) return zvkFail(zvkERROR_INVALID_ARGS);
  if (!*descriptorSet)
    return zvkFail(zvkERROR_INVALID_ARGS, "[%s] <zvkUpdateDescriptorSet()> (*descriptorSet)がヌルポインタ", kInvalid);
  if (zvkStatus status = checkRecord(*args)) return status;
  // A queued replay still reads the set as it was bound.
  instance->dx11.submits().waitFor((*descriptorSet)->dx11.ticket.load());
  (*descriptorSet)->dx11.build(args->items, args->itemCount);
  return zvkSUCCESS;
}

zvkStatus zvkDestroyDescriptorSet(zvkDescriptorSetData* descriptorSet) {
  if (!descriptorSet) return zvkFail(zvkERROR_INVALID_ARGS);
  if (descriptorSet->instance) descriptorSet->instance->dx11.submits().waitFor(descriptorSet->dx11.ticket.load());
  zvk::freeObject(descriptorSet);
  return zvkSUCCESS;
}

void* zvkGetNativeDescriptorSetVK(void*) { return nullptr; }
void* zvkGetNativeDescriptorSetLayoutVK(void*) { return nullptr; }
