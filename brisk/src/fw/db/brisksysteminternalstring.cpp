#include "brisk/fw/db/brisksysteminternalstring.h"

#include <cstring>

namespace brisk::zpk::autogen {

const uint8_t* BRISKSYSTEMINTERNALSTRING::schemaDigest() {
  static const uint8_t kDigest[16] = {0x1b, 0x0c, 0x6b, 0x84, 0xec, 0x09, 0x4d, 0x74,
                                      0x37, 0x16, 0xdc, 0xa2, 0x4e, 0xfb, 0x25, 0x24};
  return kDigest;
}

const char* BRISKSYSTEMINTERNALSTRING_s::cell(const char* column, const char* otherSpelling) const {
  auto found = cells_.find(column);
  if (found == cells_.end() && otherSpelling) found = cells_.find(otherSpelling);
  return found == cells_.end() ? "" : found->second.c_str();
}

BRISKSYSTEMINTERNALSTRING_r::~BRISKSYSTEMINTERNALSTRING_r() {
  for (size_t offset : {kLabel, kJp, kUs})
    if (const uint32_t at = index(offset)) pack_->releaseString(at);
}

nutmeg::NmQID BRISKSYSTEMINTERNALSTRING_r::getId() const {
  char id[16] = {};
  std::memcpy(id, cells_, 15);
  return nutmeg::NmQID(id);
}

uint32_t BRISKSYSTEMINTERNALSTRING_r::index(size_t offset) const {
  uint32_t value;
  std::memcpy(&value, cells_ + offset, 4);
  return value;
}

}  // namespace brisk::zpk::autogen
