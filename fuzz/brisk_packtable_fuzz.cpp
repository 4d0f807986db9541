// The database pack parser over any opened text: odd bytes decide whether the generated header comes
// first, so typed and generic rows are both reached; every row is then read back through its indexes.
#include <cstdint>
#include <string>

#include "brisk/fw/db/brisksysteminternalstring.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using brisk::zpk::autogen::BRISKSYSTEMINTERNALSTRING;
  if (size == 0) return 0;
  std::string plaintext("DAT", 4);
  if (data[0] & 1) plaintext += BRISKSYSTEMINTERNALSTRING::kHeaderLine;
  plaintext.append(reinterpret_cast<const char*>(data) + 1, size - 1);
  brisk::zpk::autogen::BriskSystemStringPack pack;
  pack.parse(reinterpret_cast<const uint8_t*>(plaintext.data()), uint32_t(plaintext.size()));
  size_t total = 0;
  for (size_t i = 0; i < pack.rowCount(); ++i) {
    const BRISKSYSTEMINTERNALSTRING* row = pack.row(i);
    total += std::string(row->getJp()).size() + std::string(row->getUs()).size();
    if (pack.findByLabel(row->getLabel()) == nullptr) __builtin_trap();
    if (pack.isTyped() && pack.findById(row->getId()) == nullptr) __builtin_trap();
    pack.verifyStep();
  }
  pack.findByNumber(int32_t(total));
  return 0;
}
