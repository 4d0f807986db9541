// The FL byte array driven by the input: each step picks a read, a write, a copy (into itself or a
// second array) or a position move. Only the array's own three errors may be thrown; after every step
// the position stays inside the bytes, and a value written is read back unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "brisk/flcore/fl_shared_ptr.h"
#include "brisk/src/fl/flash/utils/FLByteArray_impl.h"
#include "fuzz/fl_fuzz_support.h"

namespace {

using brisk::fl::FLNumber;
using brisk::fl::FLString;
using brisk::fl::flash::utils::FLByteArray_impl;
using brisk::flcore::fl_shared_ptr;

struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool more() const { return at < size; }
  // Each read is its own statement: the order the input is taken in never rests on the order a
  // compiler evaluates operands, and a length byte is taken before the bytes left are counted.
  uint8_t byte() { return at < size ? data[at++] : 0; }
  uint16_t u16() {
    const uint16_t low = byte();
    return uint16_t(low | byte() << 8);
  }
  uint32_t u32() {
    const uint32_t low = u16();
    return low | uint32_t(u16()) << 16;
  }
  uint64_t u64() {
    const uint64_t low = u32();
    return low | uint64_t(u32()) << 32;
  }
  std::string bytes(size_t most) {
    const size_t wanted = byte() % (most + 1);
    const size_t n = std::min<size_t>(wanted, size - std::min(at, size));
    std::string text(reinterpret_cast<const char*>(data + at), n);
    at += n;
    return text;
  }
};

bool isArrayError(const FLString& error) {
  return error.text == "FLByteArray_impl::StreamBuff::getPos error" ||
         error.text == "FLByteArray_impl::StreamBuff::overflow  error" ||
         error.text == "FLByteArray_impl::StreamBuff::read error";
}

void check(bool condition) {
  if (!condition) std::abort();
}

void step(Input& in, FLByteArray_impl& a, const fl_shared_ptr<FLByteArray_impl>& self,
          const fl_shared_ptr<FLByteArray_impl>& other) {
  const uint32_t before = a.position();
  const int choice = in.byte() % 24;
  switch (choice) {
    case 0: {
      const int32_t value = int32_t(in.u32());
      a.writeInt32(value);
      a.setPosition(int32_t(before));
      check(a.readInt32() == value);
      break;
    }
    case 1: {
      const int32_t value = int16_t(in.u16());
      a.writeInt16(value);
      a.setPosition(int32_t(before));
      check(a.readInt16() == value);
      break;
    }
    case 2: a.writeInt8(in.byte()); break;
    case 3: a.writeBool(in.byte() & 1); break;
    case 4: a.writeUint32(in.u32()); break;
    case 5: {
      const uint64_t bits = in.u64();
      double value;
      std::memcpy(&value, &bits, sizeof value);
      a.writeFloat64(FLNumber(value));
      break;
    }
    case 6: a.writeFloat32(FLNumber(double(int32_t(in.u32())) / 7.0)); break;
    case 7: {
      const std::string text = in.bytes(64);
      a.writeStringBytes(FLString(text));
      a.setPosition(int32_t(before));
      check(a.readStringBytes(uint32_t(text.size())).text == text);
      break;
    }
    case 8: a.writeString(FLString(in.bytes(64))); break;
    case 9: {
      const std::string raw = in.bytes(200);
      a.writeRaw(raw.data(), uint32_t(raw.size()));
      // An empty array may have no bytes at all: memcmp is never handed its null pointer.
      check(raw.empty() || std::memcmp(a.data() + before, raw.data(), raw.size()) == 0);
      break;
    }
    case 10:
    case 11: {
      const uint32_t offset = in.u16() % 300;
      a.writeBytes(choice == 10 ? self : other, offset, in.u16() % 300);
      break;
    }
    case 12: a.writeBytes(self); break;
    case 13: {
      const uint32_t offset = in.u16() % 300;
      a.readBytes(self, offset, in.u16() % 300);
      break;
    }
    case 14: a.readBytes(other, in.u16() % 300); break;
    case 15: a.setPosition(int32_t(in.u32())); break;
    case 16: a.setPosition(int32_t(in.u16() % 512) - 64); break;
    case 17: a.readInt32(); break;
    case 18: a.readFloat64(); break;
    case 19: a.readUint16(); break;
    case 20: a.readBool(); break;
    case 21: a.readString(); break;
    case 22: a.readStringBytes(in.u16()); break;
    default: check(a.bytesAvailable() == a.length() - a.position()); a.toString(); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  startFlRuntimeForFuzzing();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  auto array = brisk::fl::flash::utils::fl_make_byte_array();
  auto other = brisk::fl::flash::utils::fl_make_byte_array();
  for (int steps = 0; in.more() && steps < 256; ++steps) {
    try {
      step(in, *array, array, other);
    } catch (const FLString& error) {
      check(isArrayError(error));
    }
    check(array->position() <= array->length());
    check(other->position() <= other->length());
  }
  return 0;
}
