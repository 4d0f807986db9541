/*
 * Creates, destroys and reads query pools, and creates and destroys semaphores. A query pool wraps
 * a native part held in its dx11 member, so its creation can fail after the allocation and its
 * destruction settles submissions first. A semaphore made here carries just its instance, with no
 * native part. The two result readers run the same checks and differ in the last argument they
 * give to getResults.
 */
#include "engine/zvk/src/zvk_internal.h"

zvkStatus zvkCreateQueryPool(zvkInstanceData* instance, const zvkCreateQueryPoolArgs* args,
                             zvkQueryPoolData** queryPool) {
  if (!instance || !queryPool || !args) return zvkFail(zvkERROR_INVALID_ARGS);
  if (*queryPool)
    return zvkFail(zvkERROR_INVALID_ARGS, "[%s] <zvkCreateQueryPool()> 結果代入先のポインタ(*queryPool)がクリアされていません",
                   kInvalid);
  *queryPool = nullptr;
  if (args->code != zvkCREATE_QUERY_POOL_ARGS_CODE) return zvkFail(zvkERROR_VERSION_MISMATCH);
  zvkQueryPoolData* object = zvk::allocateObject<zvkQueryPoolData>(zvk::kTagQueryPool);
  if (!object) return zvkFail(zvkERROR_OUTOFMEMORY);
  object->instance = instance;
  // Type and count go to the native create as given; if it refuses them, its status is what the
  // caller receives.
  zvkStatus status = object->dx11.create(instance->dx11, args->queryType, args->queryCount);
  if (status != zvkSUCCESS) {
    zvkFail(status);
    zvk::freeObject(object);
    return status;
  }
  *queryPool = object;
  return zvkSUCCESS;
}

zvkStatus zvkDestroyQueryPool(zvkQueryPoolData* queryPool) {
  if (!queryPool) return zvkFail(zvkERROR_INVALID_ARGS);
  // Settling comes before the release, and the free comes last because the instance and dx11 are
  // read from the object.
  zvk::settleSubmissions(queryPool->instance);
  queryPool->dx11.release();
  zvk::freeObject(queryPool);
  return zvkSUCCESS;
}

zvkStatus zvkGetQueryPoolResults(zvkQueryPoolData* queryPool, const zvkGetQueryPoolResultsArgs* args) {
  // The record is looked at only when there is one.
  if (!args) return zvkFail(zvkERROR_INVALID_ARGS);
  if (args->code != zvkGET_QUERY_POOL_RESULTS_ARGS_CODE) return zvkFail(zvkERROR_VERSION_MISMATCH);
  if (!queryPool || !args->data) return zvkFail(zvkERROR_INVALID_ARGS);
  // The product is taken in 64 bits because a 32-bit one could wrap: 65536 queries with a stride
  // of 65536 would come out as 0 and fit any dataSize. A queryCount of 0 needs no bytes and
  // passes.
  if (uint64_t(args->queryCount) * args->stride > args->dataSize)
    return zvkFail(zvkERROR_INVALID_ARGS, "[%s] <zvkGetQueryPoolResults()> dataSize is too small.", kInvalid);
  return queryPool->dx11.getResults(queryPool->instance->dx11, *args);
}

zvkStatus zvkPollQueryPoolResults(zvkQueryPoolData* queryPool, const zvkGetQueryPoolResultsArgs* args) {
  if (!args) return zvkFail(zvkERROR_INVALID_ARGS);
  if (args->code != zvkGET_QUERY_POOL_RESULTS_ARGS_CODE) return zvkFail(zvkERROR_VERSION_MISMATCH);
  if (!queryPool || !args->data) return zvkFail(zvkERROR_INVALID_ARGS);
  if (uint64_t(args->queryCount) * args->stride > args->dataSize)
    return zvkFail(zvkERROR_INVALID_ARGS, "[%s] <zvkPollQueryPoolResults()> dataSize is too small.", kInvalid);
  // The trailing false is the one difference from the getResults call in zvkGetQueryPoolResults.
  return queryPool->dx11.getResults(queryPool->instance->dx11, *args, false);
}

zvkStatus zvkCreateSemaphore(zvkInstanceData* instance, const zvkCreateSemaphoreArgs* args,
                             zvkSemaphoreData** semaphore) {
  if (!instance || !semaphore || !args) return zvkFail(zvkERROR_INVALID_ARGS);
  if (*semaphore)
    return zvkFail(zvkERROR_INVALID_ARGS, "[%s] <zvkCreateSemaphore()> 結果代入先のポインタ(*semaphore)がクリアされていません",
                   kInvalid);
  *semaphore = nullptr;
  if (args->code != zvkCREATE_SEMAPHORE_ARGS_CODE) return zvkFail(zvkERROR_VERSION_MISMATCH);
  zvkSemaphoreData* object = zvk::allocateObject<zvkSemaphoreData>(zvk::kTagSemaphore);
  if (!object) return zvkFail(zvkERROR_OUTOFMEMORY);
  // No native creation step follows, so after the argument checks a failed allocation is the one
  // way this call can fail.
  object->instance = instance;
  *semaphore = object;
  return zvkSUCCESS;
}

zvkStatus zvkDestroySemaphore(zvkSemaphoreData* semaphore) {
  if (!semaphore) return zvkFail(zvkERROR_INVALID_ARGS);
  // Creation set nothing but the instance, so there is no native part to release before the free.
  zvk::freeObject(semaphore);
  return zvkSUCCESS;
}
