// The URL-variables decoder from arbitrary text: it decodes, or it throws error 2101; nothing else.
// What it decodes prints as name=value pairs again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "brisk/flcore/fl_shared_ptr.h"
#include "brisk/src/fl/FLError_impl.h"
#include "brisk/src/fl/flash/net/FLURLVariables_impl.h"
#include "fuzz/fl_fuzz_support.h"

using brisk::fl::FLError_impl;
using brisk::fl::FLString;
using brisk::fl::flash::net::FLURLVariables_impl;
using brisk::flcore::fl_shared_ptr;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  startFlRuntimeForFuzzing();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    auto variables = brisk::flcore::fl_make_shared<FLURLVariables_impl>(FLString(text));
    if (!variables) std::abort();
    const FLString printed = variables->toString();
    if (variables->empty() != printed.isNull) std::abort();
  } catch (const fl_shared_ptr<FLError_impl>& error) {
    if (!error || error->errorID != 2101) std::abort();
  } catch (...) {
    std::abort();
  }
  return 0;
}
