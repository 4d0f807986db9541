// What the instance does for the scene's players and the device: sounds and effects through the
// host's providers, the effects kept under play ids, the texture-size limit; and the host's handlers
// that the instance keeps. The TOV_RODUVA build gives the device the host's limiter itself (no
// override, no limit of its own) and never starts the effects kit.
#include "runtime/tov/src/tov_instance.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/fxpiece.h"
#include "zu/amf/scenemanager.h"
#include "zu/gfw/textureloader.h"
#include "zu/tov/memory.h"
#include "zu/tov/providers.h"
#include "zu/foundation/jobmanager.h"
#include "zu/foundation/log.h"
#include "zu/foundation/singleton.h"
#include "zu/foundation/stringcache.h"
#include "zu/fs/fileprovider.h"
#include "zu/fx/spfx.h"
#include "zu/gfw/renderer.h"

#include <limits>

// ---- the scene players' services ----------------------------------------------------------------

void tovInstanceData::playSound(const char* event, uint64_t clip, const float* position) {
  if (m.soundProvider) m.soundProvider->playSound(event, clip, position);
}

void tovInstanceData::stopSound(const char* event, uint64_t clip) {
  if (m.soundProvider) m.soundProvider->stopSound(event, clip);
}

// The effect loader's node, under the scene root; the caller's reference. Timeline loads call it from
// loader workers, so the node joins the scene under the frame lock as the actor loader's nodes do.
zu::sg::zuNode* tovInstanceData::createEffectNode(const char* name, uint32_t startTrigger, uint32_t endTrigger) {
  if (!m.sceneManager || !name || !*name) return nullptr;
  zuGrab<zu::sg::zuNode> node = zu::amf::zuFXPiece::loadFromFile(name, int32_t(startTrigger), int32_t(endTrigger));
  if (!node) return nullptr;
  while (!m.frameLock.tryLock()) zuJobManager::yieldCurrent();
  if (m.sceneManager) m.sceneManager->addNode(node.get());
  m.frameLock.unlock();
  return node.detach();
}

// The actor loader's hidden node, under the scene root; the caller's reference. Loaders call it from
// their workers: the node joins the scene under the frame lock, the worker's own jobs running while
// it waits.
zu::sg::zuNode* tovInstanceData::createActorNode(const char* model) {
  if (!m.sceneManager || !model || !*model) return nullptr;
  zuGrab<zu::sg::zuNode> node = zu::amf::zuActorPiece::createActorNode(model);
  if (!node) return nullptr;
  while (!m.frameLock.tryLock()) zuJobManager::yieldCurrent();
  if (zu::amf::zuActorPiece* actor = node->getPiece<zu::amf::zuActorPiece>()) actor->setHide(true);
  if (m.sceneManager) m.sceneManager->addNode(node.get());
  m.frameLock.unlock();
  return node.detach();
}

int32_t tovInstanceData::playEffect(const char* effect, const char* instanceName, zu::sg::zuNode* actor,
                                    zu::sg::zuMatter* target, bool fireAndForget, float speed, float scale,
                                    uint32_t flags) {
  if (!m.effectProvider) return -1;
  tov::EffectRequest request;
  request.effect = effect;
  if (actor) {
    const zu::sg::zuMatrix world = tovNodeWorldMatrix(actor);
    std::copy(std::begin(world.m), std::end(world.m), std::begin(request.matrix));
    request.actor = reinterpret_cast<tov::Node*>(static_cast<zu::sg::zuMatter*>(actor));
  }
  request.target = reinterpret_cast<tov::Matter*>(target);
  request.scale = scale;
  request.flags = flags;
  request.speed = speed;
  tov::IEffectInstance* instance = m.effectProvider->createEffect(request);
  if (!instance) {
    zuLogWarn("エフェクト<%s>が見つかりません", effect ? effect : "");
    return -1;
  }
  instance->setName(instanceName && instanceName[0] ? instanceName : nullptr);
  if (fireAndForget) {
    instance->release();
    return -1;
  }
  tov::IEffectInstance** slot = m.effects.allocate();
  if (!slot) {
    instance->stop();
    instance->release();
    return -1;
  }
  *slot = instance;   // the provider's reference
  return m.effects.idOf(slot);
}

void tovInstanceData::stopEffect(int32_t playId) {
  tov::IEffectInstance** slot = m.effects.find(playId);
  if (!slot || !m.effects.checkValidation(slot)) {
    zuLogWarn("<stopEffect> play id %d is not in use", int(playId));
    return;
  }
  tov::IEffectInstance* instance = *slot;
  m.effects.free(slot);
  if (instance) {
    instance->stop();
    instance->release();
  }
}

// ---- texture-size limit -------------------------------------------------------------------------

uint32_t tovInstanceData::maxTextureSize(const char* path) {
  if (m.textureSizeOverride != 0) return m.textureSizeOverride;
  if (m.textureSizeLimitter) return m.textureSizeLimitter->maxTextureSize(path);
  return std::numeric_limits<uint32_t>::max();
}

uint32_t tovInstanceData::HostTextureSizeLimiter::maxTextureSize(const char* path) {
  tov::ITextureSizeLimitter* host = instance->m.textureSizeLimitter;
  return host ? host->maxTextureSize(path) : 4096;
}

zuTextureSizeLimiter* tovInstanceData::textureSizeLimitHook() {
#ifdef TOV_RODUVA
  return m.textureSizeLimitter ? &hostTextureSizeLimiter : nullptr;
#else
  return this;
#endif
}

// ---- service slots --------------------------------------------------------------------------------

void tovInstanceData::registerServices() {
  zuStonPtr<zu::amf::zuISoundEventTarget>::set(this);
  zuStonPtr<zu::amf::zuIEffectFactory>::set(this);
  zuStonPtr<zu::amf::zuIActorFactory>::set(this);
}

void tovInstanceData::unregisterServices() {
  zuStonPtr<zu::amf::zuIActorFactory>::clear(this);
  zuStonPtr<zu::amf::zuIEffectFactory>::clear(this);
  zuStonPtr<zu::amf::zuISoundEventTarget>::clear(this);
}

// ---- tov::Instance --------------------------------------------------------------------------------

namespace tov {

void Instance::setSoundProvider(ISoundProvider* provider) { handle()->m.soundProvider = provider; }
void Instance::setEffectProvider(IEffectProvider* provider) { handle()->m.effectProvider = provider; }
void Instance::setTextureSizeLimitter(ITextureSizeLimitter* limitter) {
  handle()->m.textureSizeLimitter = limitter;
}
#ifndef TOV_RODUVA
ITextureSizeLimitter* Instance::getTextureSizeLimitter() { return handle()->m.textureSizeLimitter; }
#endif
void Instance::setTweakUICallback(ITweakUICallback* callback) {
  handle()->m.tweakUICallback.store(callback, std::memory_order_release);
}

// The decoder lives in the texture loader: the host's decoder is wrapped into the loader's kind and
// back. Nothing happens while no loader exists.
namespace {

zuMemoryBuffer* bufferOf(tov::Memory* block) { return reinterpret_cast<zuMemoryBuffer*>(block); }
tov::Memory* blockOf(zuMemoryBuffer* buffer) { return reinterpret_cast<tov::Memory*>(buffer); }

zu::gfw::zuImageDecoder toLoaderDecoder(const zuCallback<ImageDecoderSignature>& host) {
  if (!host) return {};
  return zu::gfw::zuImageDecoder([host](zu::gfw::zuDecodedImage* out, const void* data, int size, const char* name) {
    if (!out || !data) return host(nullptr, nullptr, 0, name);   // the loader's query
    *out = zu::gfw::zuDecodedImage();
    DecodedImageData local;
    const int result = host(&local, data, size, name);
    if (result == 0) {
      out->pixels = bufferOf(local.pixels);   // the host's reference moves on
      out->format = local.format;
      out->width = local.width;
      out->height = local.height;
      local.pixels = nullptr;
    }
    if (local.pixels) bufferOf(local.pixels)->release();
    return result;
  });
}

zuCallback<ImageDecoderSignature> toHostDecoder(const zu::gfw::zuImageDecoder& loader) {
  if (!loader) return {};
  return zuCallback<ImageDecoderSignature>([loader](DecodedImageData* out, const void* data, int size, const char* name) {
    if (!out || !data) return loader(nullptr, nullptr, 0, name);
    *out = DecodedImageData();
    zu::gfw::zuDecodedImage local;
    const int result = loader(&local, data, size, name);
    if (result == 0) {
      out->pixels = blockOf(local.pixels);
      out->format = local.format;
      out->width = local.width;
      out->height = local.height;
      local.pixels = nullptr;
    }
    if (local.pixels) local.pixels->release();
    return result;
  });
}

}  // namespace

void Instance::setImageDecoder(const zuCallback<ImageDecoderSignature>& decoder) {
  if (zu::gfw::zuTextureLoader* loader = zuStonPtr<zu::gfw::zuTextureLoader>().get())
    loader->setImageDecoder(toLoaderDecoder(decoder));
}

void Instance::setImageDecoder(const zuGrab<zuICallback<ImageDecoderSignature>>& decoder) {
  setImageDecoder(zuCallback<ImageDecoderSignature>(decoder.get()));
}

zuCallback<ImageDecoderSignature> Instance::getImageDecoder() {
  zu::gfw::zuTextureLoader* loader = zuStonPtr<zu::gfw::zuTextureLoader>().get();
  return loader ? toHostDecoder(loader->getImageDecoder()) : zuCallback<ImageDecoderSignature>();
}

// Once per instance, and only while the effects kit is not set up: the render settings are reloaded,
// then a job on the global job manager (or this thread without one) reads the shader library and sets
// the kit up for the renderer's graphics instance. The game's build hosts no kit and does nothing.
void Instance::enableEffectModule() {
#ifndef TOV_RODUVA
  tovInstanceData* in = handle();
  if (in->m.effectModuleEnabled.exchange(1)) return;
  if (zu::fx::spfx::isInitialized()) return;
  enableRenderModule();
  zvkInstanceData* graphics = nullptr;
  {
    tovFrameLockGuard frame(in);
    if (in->m.renderer) graphics = in->m.renderer->getZvkInstance();
  }
  const int32_t port = int32_t(in->m.createArgs.effectServerPort);
  auto start = [graphics, port](void*) {
    static const char* const kShaderLibrary = "ws://data/vfx/shader.vlk.vfxsb";
    zuMemoryBuffer::Handle library;
    zuFileProvider::open(library, kShaderLibrary, 0, 16);
    if (!library) zuLogWarn("<itov.enableEffectModule()> %s is not found.", kShaderLibrary);
    zu::fx::spfx::InitializeArgs args;
    args.instance = graphics;
    args.editorPort = port;
    args.shaderLibrary = library ? library->data() : nullptr;
    args.shaderLibrarySize = library ? library->size() : 0;
    zu::fx::spfx::Initialize(args);
    zuLogDebug("<itov.enableEffectModule()> is done.");
  };
  if (zuJobManager* global = zuJobManager::global()) {
    global->enqueue(start, nullptr);
  } else {
    start(nullptr);
  }
#endif
}

}  // namespace tov
