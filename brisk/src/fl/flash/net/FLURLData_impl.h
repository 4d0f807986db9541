#pragma once

#include "brisk/src/fl/flash/net/FLURLVariables_impl.h"
#include "brisk/src/fl/flash/utils/FLByteArray_impl.h"

namespace brisk::fl::flash::net {

// The data of a URL request or of a loader's response: a text, a byte array or URL variables. A
// setter clears first, so after it exactly one alternative is present; the URL loader stores a text
// itself (clear, then the text's fields).
struct FLURLData {
  FLString text;
  fl_shared_ptr<utils::FLByteArray_impl> bytes;
  fl_shared_ptr<FLURLVariables_impl> variables;

  // A null text (its number -1, its flag byte kept), no bytes, no variables.
  void clear();
  void setBytes(fl_shared_ptr<utils::FLByteArray_impl> array);
  void setVariables(fl_shared_ptr<FLURLVariables_impl> values);
  // The text as held; else the byte array's whole content read as text from its start (a leading
  // UTF-8 byte-order mark skipped, the array's position left at its end); else a null text.
  FLString getText() const;
  fl_shared_ptr<utils::FLByteArray_impl> getBytes() const { return bytes; }
  fl_shared_ptr<FLURLVariables_impl> getVariables() const { return variables; }
};

}  // namespace brisk::fl::flash::net
