/*
 * Maps layer names to layer numbers and back, using the "layers" dictionary of a config pack, and
 * turns a semicolon-separated list into a bit mask. Both constructors end in adopt(), which leaves
 * the table empty if the pack is absent or malformed; lookups then report names as missing, while
 * "#n" forms still work because they need no table.
 */
#include "zu/gfw/layertable.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zu/foundation/crc.h"
#include "zu/foundation/log.h"
#include "zu/fs/fileprovider.h"
#include "zu/fs/path.h"

namespace zu::gfw {

namespace {

void warnUnknown(const char* name) { zuLogWarn("レイヤーテーブルにレイヤー名(%s)が登録されていません", name); }

// The number after '#' as atoi reads it ("#x" is 0), without atoi's undefined overflow: a number
// beyond 32 bits keeps its low 32 bits.
int32_t layerNumber(const char* digits) { return static_cast<int32_t>(std::strtoll(digits, nullptr, 10)); }

// A list item's "#n": the whole text after '#' a decimal number of a layer, 0 to 31; -1 otherwise.
int32_t listedLayerNumber(const char* digits) {
  char* end = nullptr;
  // strtol() sets errno on overflow but does not clear it on success, so an old ERANGE would
  // reject a good number.
  errno = 0;
  const long n = std::strtol(digits, &end, 10);
  if (end == digits || *end != '\0' || errno == ERANGE || n < 0 || n > 31) return -1;
  return static_cast<int32_t>(n);
}

}  // namespace

zuLayerTableImpl::zuLayerTableImpl(const char* configName) {
  if (!configName) return;
  char pack[zuPath::kCapacity];
  std::snprintf(pack, sizeof pack, "%s.zpk", configName);
  if (!zuPath::isFile(pack) && !zuPath::isFile(configName)) return;
  zuMemoryBuffer::Handle block;
  zuFileProvider::open(block, pack, 0, 16);
  adopt(std::move(block));
}

zuLayerTableImpl::zuLayerTableImpl(zuMemoryBuffer::Handle pack) { adopt(std::move(pack)); }

void zuLayerTableImpl::adopt(zuMemoryBuffer::Handle pack) {
  if (!pack) return;
  // The file is outside data: one that is not a well-formed pack counts as having no layers.
  const zuPackVar root = zuPackVar::fromBuffer(pack.get());
  if (!root.validate()) return;
  zuPackVar layers = root.findValue("layers");
  if (layers.isDict()) layers_ = std::move(layers);
}

int32_t zuLayerTableImpl::indexOf(const zuKey& key) {
  // "#5" gives 5 without consulting the table, and the number is not limited to 0 to 31 here.
  if (key.hash != 0 && key.text && key.text[0] == '#') return layerNumber(key.text + 1);
  // An empty key stands for the entry named "defaultLayer".
  const zuKey lookup = key.hash != 0 ? key : zuKey("defaultLayer");
  const zuPackVar entry = hasLayers() ? layers_.findValue(lookup) : zuPackVar();
  // An entry without a layerIndex counts as layer 0 here, whereas findEntry() gives -1 for it.
  if (entry.cursor()) return int32_t(entry.findValue("layerIndex").toInt(0));
  if (key.text && *key.text) warnUnknown(key.text);
  return -1;
}

int32_t zuLayerTableImpl::find(const zuKey& key) {
  if (key.hash != 0 && key.text && key.text[0] == '#') return layerNumber(key.text + 1);
  return findEntry(key);
}

int32_t zuLayerTableImpl::findEntry(const zuKey& key) {
  // Unlike indexOf(), an empty key does not fall back to the default layer, and nothing is logged.
  // kMissing means no entry; -1 means an entry without a number.
  const zuPackVar entry = hasLayers() && key.hash != 0 ? layers_.findValue(key) : zuPackVar();
  if (!entry.cursor()) return kMissing;
  const zuPackVar index = entry.findValue("layerIndex");
  return index.cursor() ? int32_t(index.toInt(-1)) : -1;
}

zuInternedString zuLayerTableImpl::nameOf(int32_t index) {
  if (!hasLayers()) return zuInternedString();
  for (zuPackVar item = layers_.begin(); item.isok(); ++item) {
    const zuPackVar entry = item.value();
    const zuPackVar number = entry.isDict() ? entry.findValue("layerIndex") : zuPackVar();
    // The cursor check keeps entries without a number from matching a search for -1. If several
    // layers share a number, the first in dictionary order wins.
    if (number.cursor() && number.toInt(-1) == index) {
      const zuKey key = item.key();
      return key.text ? zuInternedString(key.text) : zuInternedString();
    }
  }
  return zuInternedString();
}

uint32_t zuLayerTableImpl::getLayerMask(const char* text) {
  // No text at all gives an empty mask, but an empty item within a list, as in "#3;", adds the
  // default layer.
  if (!text || !*text) return 0;
  uint32_t mask = 0;
  const char* start = text;
  for (;;) {
    const char* end = std::strchr(start, ';');
    const size_t length = end ? size_t(end - start) : std::strlen(start);
    const std::string element(start, length);
    // "#3;#5" gives 8 | 32 = 40. "#32" is out of range, so it is logged and adds no bit.
    const int32_t index = element[0] == '#' ? listedLayerNumber(element.c_str() + 1)
                                            : indexOf(zuKey::fromHash(length ? zuCrc32(start, length) : 0));
    if (index < 0)
      warnUnknown(element.c_str());
    else
      mask |= 1u << (uint32_t(index) & 31u);
    if (!end) break;
    start = end + 1;
  }
  return mask;
}

}  // namespace zu::gfw
