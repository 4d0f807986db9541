/*
 * Keeps the three alternatives of one URL payload exclusive: both setters go through clear()
 * before they store, and getText() falls back to the byte array when the text is null.
 */
#include "brisk/src/fl/flash/net/FLURLData_impl.h"

namespace brisk::fl::flash::net {

void FLURLData::clear() {
  const bool flag = text.flag;
  text = FLString();
  text.flag = flag;
  bytes.reset();
  variables.reset();
}

void FLURLData::setBytes(fl_shared_ptr<utils::FLByteArray_impl> array) {
  clear();
  bytes = std::move(array);
}

void FLURLData::setVariables(fl_shared_ptr<FLURLVariables_impl> values) {
  clear();
  variables = std::move(values);
}

FLString FLURLData::getText() const {
  if (!text.isNull) return text;
  if (!bytes) return FLString();
  bytes->setPosition(0);
  return bytes->readString();
}

}  // namespace brisk::fl::flash::net
