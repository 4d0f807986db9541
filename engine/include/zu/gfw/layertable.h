#pragma once

// Render layers by name: the "layers" dictionary of the engine configuration (each entry a layer
// name with its "layerIndex"), read once. "#N" names layer N directly; an empty name means the entry
// "defaultLayer". Reached through zuStonPtr<zuLayerTable> while the graphics manager lives.

#include <cstdint>

#include "zu/foundation/internedstring.h"
#include "zu/foundation/memorybuffer.h"
#include "zu/foundation/singleton.h"
#include "zu/pack/packvar.h"

namespace zu::gfw {

class zuLayerTable {
public:
  virtual ~zuLayerTable() { zuStonPtr<zuLayerTable>::clear(this); }
  zuLayerTable(const zuLayerTable&) = delete;
  zuLayerTable& operator=(const zuLayerTable&) = delete;

  // The layer's index, or -1 (with a warning when the key has a text) for a name not in the table.
  virtual int32_t indexOf(const zuKey& key) = 0;
  // The mask of a ';'-separated list of layer names and "#n" items (n a layer number 0 to 31): bit
  // (index mod 32) of every known layer. Other items are unknown names, skipped with a warning.
  virtual uint32_t getLayerMask(const char* text) = 0;
  // indexOf without the warning: kMissing for a name not in the table, an entry's "layerIndex" (-1
  // when it has none), N for "#N".
  static constexpr int32_t kMissing = INT32_MIN;
  virtual int32_t find(const zuKey& key) = 0;
  // find by the table's names alone ("#N" is a name like any other here).
  virtual int32_t findEntry(const zuKey& key) = 0;
  // The name of the first entry whose "layerIndex" is `index`; null when none is.
  virtual zuInternedString nameOf(int32_t index) = 0;

protected:
  zuLayerTable() { zuStonPtr<zuLayerTable>::set(this); }
};

class zuLayerTableImpl final : public zuLayerTable, public zuMemoryAllocatable<zuLayerTableImpl> {
public:
  using zuMemoryAllocatable<zuLayerTableImpl>::operator new;
  using zuMemoryAllocatable<zuLayerTableImpl>::operator delete;

  // Reads the pack "<configName>.zpk" (which the resource file provider makes from the text file
  // of that name) when either file exists.
  explicit zuLayerTableImpl(const char* configName);
  // A table over a configuration pack already in memory (null: no layers).
  explicit zuLayerTableImpl(zuMemoryBuffer::Handle pack);

  int32_t indexOf(const zuKey& key) override;
  uint32_t getLayerMask(const char* text) override;
  int32_t find(const zuKey& key) override;
  int32_t findEntry(const zuKey& key) override;
  zuInternedString nameOf(int32_t index) override;

  bool hasLayers() const { return layers_.cursor() != nullptr; }

private:
  void adopt(zuMemoryBuffer::Handle pack);

  zuPackVar layers_;   // holds the pack's memory; empty without layers
};

}  // namespace zu::gfw
