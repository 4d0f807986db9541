// The zvk debug-server methods: "zvk:dump" reports the memory counters and the live buffers and
// textures, "zvk:checkformat" which kinds of texture the device can make in each format. Built for the
// full engine only (not TOV_RODUVA).

#include "engine/zvk/src/zvk_rpc.h"

#ifndef TOV_RODUVA

#include <cstring>
#include <memory>
#include <mutex>

#include "zu/foundation/assert.h"
#include "zu/foundation/jsonrpc.h"
#include "zu/pack/packvar.h"
#include "zu/pack/packwriter.h"
#include "engine/zvk/src/zvk_internal.h"

namespace {

// JSON-RPC server error for a call that has no instance to answer about.
constexpr int kNoInstance = -32000;

// Runs `body` with the instance while it lives, under the link's lock (so the instance cannot be
// destroyed in the middle); answers an error once it is gone.
template <class Body>
int withInstance(const std::shared_ptr<zvkRpcLink>& link, zuPackStream& output, Body&& body) {
  std::lock_guard<std::mutex> lock(link->lock);
  if (!link->instance) {
    static const char kMessage[] = "<zvk> the instance has been destroyed.";
    output.write(kMessage, int32_t(sizeof(kMessage)));
    return kNoInstance;
  }
  zuPackWriter writer(&output);
  writer.beginDict();
  body(link->instance, writer);
  writer.end();
  return 0;
}

void checkFormats(zvkInstanceData* instance, zuPackWriter& w) {
  w.writeKey("textures");
  w.beginDict();
  for (int32_t value = 0; value < zvkFORMAT_COUNT; ++value) {
    const zvkFormat format = zvkFormat(value);
    zvkTextureDesc base{zvkTEXTURE_DESC_CODE, format, {64, 64, 1}, 1, 1, 0, 0};
    zvkTextureDesc array = base;
    array.arrayLayers = 4;
    zvkTextureDesc cube = base;
    cube.arrayLayers = 6;
    cube.usage = zvkTextureUsage::CUBE_BIT;
    zvkTextureDesc volume = base;
    volume.extent.depth = 64;
    const std::pair<const char*, zvkTextureDesc> kinds[] = {{"image", base},   {"array", array},
                                                            {"cube", cube},    {"volume", volume}};
    w.writeKey(zvkGetFormatName(format));
    w.beginDict();
    for (const auto& [key, desc] : kinds) {
      for (int attachment = 0; attachment < 2; ++attachment) {
        zvkTextureDesc tested = desc;
        if (attachment) tested.usage |= zvkTextureUsage::ATTACHMENT_BIT;
        char name[32];
        std::snprintf(name, sizeof(name), "%s%s", key, attachment ? "Attachment" : "");
        w.writeKey(name);
        w.writeBool(zvkCheckFormatSupport(instance, &tested) == zvkSUCCESS);
      }
    }
    w.end();
  }
  w.end();
}

}  // namespace

void registerZvkRpcMethods(zvkInstanceData* instance, zuJsonRpcServer* server) {
  if (!zuASSERT(instance && "izvk") || !server) return;
  std::shared_ptr<zvkRpcLink> link = instance->rpcLink;
  if (!link) {
    link = std::make_shared<zvkRpcLink>();
    link->instance = instance;
    instance->rpcLink = link;
  }
  server->registerMethod(zuInternedString("zvk:dump"),
                         zuJsonRpcMethod([link](zuPackStream& output, const zuPackVar& params) {
                           const bool diff = params.isDict() && params.find(zuKey("diff")).toBool(false);
                           return withInstance(link, output, [diff](zvkInstanceData* i, zuPackWriter& w) {
                             zvkDumpMemoryUtilization(i, w, diff);
                           });
                         }));
  server->registerMethod(zuInternedString("zvk:checkformat"),
                         zuJsonRpcMethod([link](zuPackStream& output, const zuPackVar&) {
                           return withInstance(link, output, checkFormats);
                         }));
}

#endif
