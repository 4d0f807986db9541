#include "zvk_internal.h"

namespace {

const char* const kInvalid = "zvkERROR_INVALID_ARGS";

// The item count and the record's presence; shared by creation and update.
zvkStatus checkCount(const zvkCreateDescriptorSetArgs& args) {
  if (args.itemCount == 0)
    return zvkFail(zvkERROR_INVALID_ARGS, "[%s] <zvkCreateDescriptorSet()> 空のデスクリプタセットは作れません", kInvalid);
  if (args.itemCount >= 255)
    return zvkFail(zvkERROR_INVALID_ARGS, "[%s] <zvkCreateDescriptorSet()> 指定されたデスクリプタが多すぎます(254 < %d)",
                   kInvalid, static_cast<int>(args.itemCount));
  if (!args.items) return zvkFail(zvkERROR_INVALID_ARGS, "[%s]", kInvalid);
  return zvkSUCCESS;
}

}  // namespace

zvkStatus zvkCreateDescriptorSet(zvkInstanceData* instance, const zvkCreateDescriptorSetArgs* args,
                                 zvkDescriptorSetData** descriptorSet) {
  if (!instance || !descriptorSet || !args) return zvkFail(zvkERROR_INVALID_ARGS, "[%s]", kInvalid);
  if (*descriptorSet)
    return zvkFail(zvkERROR_INVALID_ARGS,
                   "[%s] <zvkCreateDescriptorSet()> 結果代入先のポインタ(*descriptorSet)がクリアされていません", kInvalid);
  *descriptorSet = nullptr;
  if (args->code != zvkCREATE_DESCRIPTOR_SET_ARGS_CODE)
    return zvkFail(zvkERROR_VERSION_MISMATCH, "[%s]", zvkGetStatusName(zvkERROR_VERSION_MISMATCH));
  zvkStatus status = checkCount(*args);
  if (status != zvkSUCCESS) return status;
  if (zvk::zvkValidateDescriptorItems(args->items, args->itemCount) != 0) return zvkERROR_INVALID_ARGS;
  zvkDescriptorSetData* object = zvk::allocateObject<zvkDescriptorSetData>(zvk::kTagDescriptorSet);
  if (!object) return zvkFail(zvkERROR_OUTOFMEMORY, "[%s]", zvkGetStatusName(zvkERROR_OUTOFMEMORY));
  object->instance = instance;
  object->dx11.build(args->items, args->itemCount);
  *descriptorSet = object;
  return zvkSUCCESS;
}

// Checked as creation checks: a set rebuilt from unchecked items would bind outside the register
// files at replay.
zvkStatus zvkUpdateDescriptorSet(zvkInstanceData* instance, const zvkCreateDescriptorSetArgs* args,
                                 zvkDescriptorSetData** descriptorSet) {
  if (!instance || !descriptorSet || !args) return zvkFail(zvkERROR_INVALID_ARGS, "[%s]", kInvalid);
  if (!*descriptorSet)
    return zvkFail(zvkERROR_INVALID_ARGS, "[%s] <zvkUpdateDescriptorSet()> (*descriptorSet)がヌルポインタ", kInvalid);
  if (args->code != zvkCREATE_DESCRIPTOR_SET_ARGS_CODE)
    return zvkFail(zvkERROR_VERSION_MISMATCH, "[%s]", zvkGetStatusName(zvkERROR_VERSION_MISMATCH));
  zvkStatus status = checkCount(*args);
  if (status != zvkSUCCESS) return status;
  if (zvk::zvkValidateDescriptorItems(args->items, args->itemCount) != 0) return zvkERROR_INVALID_ARGS;
  (*descriptorSet)->dx11.build(args->items, args->itemCount);
  return zvkSUCCESS;
}

zvkStatus zvkDestroyDescriptorSet(zvkDescriptorSetData* descriptorSet) {
  if (!descriptorSet) return zvkFail(zvkERROR_INVALID_ARGS, "[%s]", kInvalid);
  zvk::freeObject(descriptorSet);
  return zvkSUCCESS;
}

void* zvkGetNativeDescriptorSetVK(void*) { return nullptr; }
void* zvkGetNativeDescriptorSetLayoutVK(void*) { return nullptr; }
