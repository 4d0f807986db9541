// The kit's data objects: an effect's description and texture bytes, made from its two files.

#include <cstring>
#include <string>

#include "spark/sprite_particles/src/kit_core.h"

namespace sprite_particles {
namespace {

// Makes, finds, shares and destroys the data objects that instances play. A handle is split into a
// slot and a generation, and a lookup succeeds only while both match the core's tables, which the
// other calls rely on. Creation checks both files before it takes a slot and hands out one
// reference. Each instance adds its own, and the object goes when the last one is given back. A
// description can also be swapped in place, after which the instances using it are refitted.
KitDataHandle dataHandle(const KitCore& core, const KitData& data) {
  return (static_cast<uint64_t>(core.dataGenerations[data.slot]) << 32) | data.slot;
}

// The slot's generation stays as it is: an old handle finds a null slot until the slot is reused,
// and a different generation after that. The caller must make sure that no instance still points
// at the data, since the references are not looked at here.
void destroyData(KitCore& core, KitData* data) {
  core.dataSlots[data->slot] = nullptr;
  --core.dataCount;
  if (data->texture != nullptr) {
    data->texture->release();
  }
  if (data->listener != nullptr) {
    data->listener->release();
  }
  kitDelete(data);
}

}  // namespace

KitData* findData(KitDataHandle handle) {
  KitCore* core = kitCore();
  const uint32_t slot = static_cast<uint32_t>(handle);
  const uint32_t generation = static_cast<uint32_t>(handle >> 32);
  // Generation 0 is never handed out, so handle 0 fails here. A handle of 0x0000000300000002 means
  // slot 2, generation 3, and it fails once slot 2 has been refilled as generation 4.
  if (core == nullptr || generation == 0 || slot >= core->dataSlots.size() ||
      core->dataGenerations[slot] != generation) {
    return nullptr;
  }
  return core->dataSlots[slot];
}

KitDataHandle createData(const void* effect, uint32_t effectSize, const void* texture, uint32_t textureSize,
                         DataListener* listener) {
  KitCore* core = kitCore();
  if (core == nullptr) {
    return 0;
  }
  if (effect == nullptr || effectSize == 0) {
    kitMessage("sprite particles: createData: no effect bytes");
    return 0;
  }
  EffectFileResult description = readEffectFile(effect, effectSize);
  if (!description.ok) {
    kitMessage("sprite particles: createData: effect refused: %s", description.error.c_str());
    return 0;
  }
  std::span<const uint8_t> dds;
  if (texture != nullptr && textureSize != 0) {
    TextureFileResult textureFile = readTextureFile(texture, textureSize);
    if (!textureFile.ok) {
      kitMessage("sprite particles: createData: texture of \"%s\" refused: %s", description.effect.name.c_str(),
                 textureFile.error.c_str());
      return 0;
    }
    dds = textureFile.dds;
  }
  uint32_t slot = 0;
  while (slot < core->dataSlots.size() && core->dataSlots[slot] != nullptr) {
    ++slot;
  }
  if (slot == core->dataSlots.size()) {
    kitMessage("sprite particles: createData: all %u data objects are in use", core->dataSlots.size());
    return 0;
  }
  KitData* data = kitNew<KitData>("KitData", __FILE__, __LINE__);
  // The whole size is reserved up front, so memory can run out only here, before the listener is
  // referenced or the core's tables change.
  if (data == nullptr || !data->dds.reserve(static_cast<uint32_t>(dds.size()))) {
    kitDelete(data);
    kitMessage("sprite particles: createData: out of memory");
    return 0;
  }
  for (uint8_t byte : dds) {
    data->dds.push(byte);
  }
  data->slot = slot;
  data->effect = std::move(description.effect);
  data->listener = listener;
  if (listener != nullptr) {
    listener->addReference();
  }
  uint32_t& generation = core->dataGenerations[slot];
  // The generation changes when the slot is filled, not when it is emptied. It goes from
  // 4294967295 to 1, because 0 marks a handle that is not valid.
  generation = generation == UINT32_MAX ? 1 : generation + 1;
  core->dataSlots[slot] = data;
  ++core->dataCount;
  return dataHandle(*core, *data);
}

void addDataReference(KitDataHandle handle) {
  if (KitData* data = findData(handle)) {
    ++data->references;
  }
}

void releaseData(KitDataHandle handle) {
  KitData* data = findData(handle);
  // An instance holds a reference too, so the host may release its own while instances still play
  // the data.
  if (data != nullptr && --data->references == 0) {
    destroyData(*kitCore(), data);
  }
}

uint32_t dataTriggerMask(KitDataHandle handle) {
  const KitData* data = findData(handle);
  return data != nullptr ? data->effect.triggerMask : 0;
}

const char* dataName(KitDataHandle handle) {
  const KitData* data = findData(handle);
  return data != nullptr ? data->effect.name.c_str() : "";
}

// Ignores the reference counts, so the instances must be destroyed first: destroying one reads its
// data's slot. The kit must still be set up.
void destroyAllData() {
  KitCore* core = kitCore();
  for (uint32_t slot = 0; slot < core->dataSlots.size(); ++slot) {
    if (core->dataSlots[slot] != nullptr) {
      destroyData(*core, core->dataSlots[slot]);
    }
  }
}

bool replaceDataDescription(const char* name, const EffectDescription& effect) {
  KitCore* core = kitCore();
  if (core == nullptr || name == nullptr || !checkEffectDescription(effect).empty()) {
    return false;
  }
  const std::string wanted(name);  // `name` may be a data's own name, which the replacement overwrites
  bool replaced = false;
  for (uint32_t slot = 0; slot < core->dataSlots.size(); ++slot) {
    KitData* data = core->dataSlots[slot];
    if (data != nullptr && data->effect.name == wanted) {
      // The data keeps the name it is known by, whatever the new description calls itself.
      data->effect = effect;
      data->effect.name = wanted;
      replaced = true;
    }
  }
  if (replaced) {
    // Instances are refitted only after the descriptions are replaced, because the refit reads the
    // new emitter count. Emitters whose index exists in both descriptions keep their clock and
    // particles.
    for (uint32_t i = 0; i < core->instanceOrder.size(); ++i) {
      KitInstance* instance = core->instanceOrder[i];
      if (instance->data->effect.name == wanted) {
        fitInstanceToData(*instance);
      }
    }
  }
  return replaced;
}

}  // namespace sprite_particles
