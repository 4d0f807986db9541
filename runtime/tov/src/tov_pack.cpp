// The host's pack functions over raw cursors: thin calls into the engine's pack values, writer,
// formatter and text forms. The TOV_RODUVA build has no dictionary or list writer.
#include "zu/tov/pack.h"

#include "runtime/tov/src/tov_packcursor.h"

#include <cstdarg>
#include <cstring>
#include <exception>
#include <sstream>
#include <string>
#include <utility>

#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/foundation/memorybuffer.h"
#include "zu/pack/formatter.h"
#include "zu/pack/jsonserializer.h"
#include "zu/pack/packapi.h"
#include "zu/pack/packstream.h"
#include "zu/pack/packvar.h"
#include "zu/pack/packwriter.h"
#include "zu/pack/yamlserializer.h"

namespace {

void storeKey(tov::Key* out, const zuKey& key) {
  out->text = key.text;
  out->crc = key.hash;
}

// The cursor after the value, or null when only the end marker follows.
const void* following(const zuPackVar& v) {
  // Running out shows up in two ways, a next value without a cursor and a cursor on the end
  // marker, and both become null here, so a host's reading loop can stop on null alone.
  zuPackVar n = v.next();
  if (!n.cursor() || pack_type(n.cursor(), n.end()) == zuPackTypes::END) return nullptr;
  return n.cursor();
}

// The reference the handle held goes to the host along with the pointer. The cast treats
// tov::Memory as the host's view of a zuMemoryBuffer; tovEngineValue casts the other way, so the
// two must stay the same object.
tov::Memory* hostBlock(zuMemoryBuffer::Handle& handle) { return reinterpret_cast<tov::Memory*>(handle.detach()); }

// The zero bytes after the pack in every block these functions hand out: tovPackSkip tests the four
// bytes of the file magic at any cursor, and with them even a cursor on the end marker keeps that
// test inside the block.
constexpr uint32_t kBlockTail = 3;

// A block of `size` bytes copied from `bytes`, followed by the zero tail; empty when none can be made.
zuMemoryBuffer::Handle blockWithTail(const void* bytes, size_t size) {
  zuMemoryBuffer::Handle block;
  // The tail is taken off the limit rather than added to `size`, so a size near the top of size_t
  // cannot wrap round and pass the test. For 10 bytes of pack the block gets 13.
  if (size > zuMemoryBuffer::kMaxSize - kBlockTail || !zuMemoryBuffer::allocate(block, uint32_t(size + kBlockTail), 16))
    return nullptr;
  auto* to = static_cast<uint8_t*>(zuMemoryBuffer::lock(block));
  if (!to) return nullptr;
  std::memcpy(to, bytes, size);
  std::memset(to + size, 0, kBlockTail);
  zuMemoryBuffer::unlock(block);
  return block;
}

// Runs one flat function's body. The inner layer's hard checks throw (without an installed hook) on
// bytes that break its rules, such as a container announcing more values than it holds; the host gets
// the function's own failure value and one line instead of an exception it cannot expect.
template <class Result, class Body, class Undo>
Result guarded(const char* function, Result failure, Body&& body, Undo&& undo) {
  // `body` is called inside the try, so what it returns, a failure value of its own included, goes
  // straight back to the caller.
  try {
    return body();
  } catch (const std::exception& e) {
    zuLogError("<%s> the pack is damaged: %s", function, e.what());
  } catch (...) {
    zuLogError("<%s> the pack is damaged", function);
  }
  // Only the catch blocks lead here, so `undo` runs after an exception and not when the body
  // itself reports failure.
  undo();
  return failure;
}

// For bodies that leave nothing half written, or whose caller sets the outputs again when it gets
// the failure value.
template <class Result, class Body>
Result guarded(const char* function, Result failure, Body&& body) {
  return guarded<Result>(function, failure, std::forward<Body>(body), [] {});
}

// Turns a text parser's pack into a host block by copying it, since the parser's own buffer is not
// known to carry the zero tail. `*out` is written only on success; on failure it keeps what the
// caller had in it, so the status has to be tested first.
tovStatus parsed(zuMemoryBuffer::Handle handle, tov::Memory** out) {
  if (!handle.get()) return tovERROR_INVALID_DATA;
  zuMemoryBuffer::Handle block = blockWithTail(handle.get()->data(), handle.get()->size());
  if (!block.get()) return tovERROR_INVALID_DATA;
  *out = hostBlock(block);
  return tovSUCCESS;
}

}  // namespace

zuPackVar tovRawPackValue(const void* cursor) {
  if (!cursor) return zuPackVar();
  // This end only gives the readers a limit to calculate with; it does not say that the memory
  // reaches that far. Code that gets such a value must not take `end() - cursor()` for a count of
  // readable bytes.
  constexpr size_t kReach = 0x7FFFFFFF;
  const uint8_t* p = static_cast<const uint8_t*>(cursor);
  const uint8_t* end = p + kReach;
  p = pack_skip_padding(p, end);
  return p ? zuPackVar(p, end) : zuPackVar();
}

// The host value's own cursor is not consulted: a host value that stands on an inner item still
// yields the root of the block.
zuPackVar tovEngineValue(const tov::PackVar& v) {
  if (!v.memory()) return zuPackVar();
  zuPackVar root = zuPackVar::fromBuffer(reinterpret_cast<zuMemoryBuffer*>(v.memory()));
  return root.type() == zuPackTypes::END ? zuPackVar() : root;
}

// Both ways hand tov::PackVar a block along with one reference to it: the grab provides it for a
// shared buffer, and tovMemoryReference makes a new block for a value that has no buffer. In the
// second case the cursor still points at the original bytes, so these must outlive the host value.
tov::PackVar tovHostValue(const zuPackVar& v) {
  if (!v.cursor()) return tov::PackVar();
  if (zuMemoryBuffer* buffer = v.buffer()) {
    buffer->grab();
    return tov::PackVar(reinterpret_cast<tov::Memory*>(buffer), v.cursor());
  }
  tov::Memory* block = nullptr;
  if (tovMemoryReference(v.cursor(), uint32_t(v.end() - v.cursor()), &block) != tovSUCCESS) return tov::PackVar();
  return tov::PackVar(block, v.cursor());
}

bool tovIsWholePack(const zuPackVar& value) {
  const zuMemoryBuffer* buffer = value.buffer();
  if (!buffer || !value.cursor()) return false;
  const uint8_t* data = static_cast<const uint8_t*>(buffer->data());
  const uint8_t* end = data + buffer->size();
  // The value must span the buffer from first byte to last. A root that stands behind a file
  // header, or a value inside a container, starts later and is refused.
  if (value.cursor() != data || value.end() != end) return false;
  const uint8_t* after = pack_skip_value(data, end);
  if (!after || after >= end || *after != zuPackCode::END) return false;
  // Nothing but the end marker and the zero tail of a block made here.
  for (const uint8_t* p = after + 1; p < end; ++p)
    if (*p != 0 || p - after > kBlockTail) return false;
  // With the end marker at offset 10, a 14-byte buffer passes, as offsets 11 to 13 are zero and at
  // most 3 past the marker. A 15-byte buffer fails at offset 14, which is 4 past it, even if that
  // byte is zero.
  return true;
}

tov::Memory* tovPackBlock(const zuPackVar& value) {
  const uint8_t* from = value.cursor();
  if (!from || pack_type(from, value.end()) == zuPackTypes::END) return nullptr;
  // The end is found from the original cursor, before an anchor is stepped over, so `to` marks the
  // end of the whole value whichever way `from` moves next.
  const uint8_t* to = pack_skip_value(from, value.end());
  if (pack_type(from, value.end()) == zuPackTypes::ANCHOR) from = pack_next(from, value.end());
  if (!from || !to || from >= to) return nullptr;
  const size_t size = size_t(to - from);
  if (size >= zuMemoryBuffer::kMaxSize - kBlockTail) return nullptr;
  // The extra byte makes room for the end marker. A 6-byte value takes 7 bytes plus the tail, a
  // block of 10: the value at offsets 0 to 5, the marker at 6 and zeros at 7 to 9.
  zuMemoryBuffer::Handle block = blockWithTail(from, size + 1);
  auto* bytes = block.get() ? static_cast<uint8_t*>(zuMemoryBuffer::lock(block)) : nullptr;
  if (!bytes) return nullptr;
  // The copy filled this place with whatever followed the value in its old pack, such as the next
  // value's first byte, so it has to be overwritten.
  bytes[size] = zuPackCode::END;
  zuMemoryBuffer::unlock(block);
  return hostBlock(block);
}

// Reads one token and returns the cursor to go on from: the next value after a scalar, the first
// child of a container, or the inside of an item. Null means there is nothing to go on to, not
// that the read failed; failure shows as type 255.
const void* tovPackReadOne(const void* cursor, tovPackReadResult* out) {
  tovPackReadResult scratch;
  // With no result wanted, the read still runs into a local, so the function can be used just to
  // step on.
  if (!out) out = &scratch;
  return guarded<const void*>("tovPackReadOne", nullptr, [&]() -> const void* {
    // Some cases fill only part of the value, so all its bytes are cleared first. The 255 set next
    // stays for a null cursor and for types the switch does not handle.
    std::memset(out->value.bytes, 0, sizeof out->value.bytes);
    out->type = 255;
    zuPackVar v = tovRawPackValue(cursor);
    if (!v.cursor()) return nullptr;
    switch (v.type()) {
      case zuPackTypes::NONE:
        out->type = 0;
        return following(v);
      case zuPackTypes::BOOL:
        out->value.i = v.toBool() ? 1 : 0;
        out->type = 2;
        return following(v);
      case zuPackTypes::INT:
        out->value.i = v.asInt64();
        out->type = 2;
        return following(v);
      case zuPackTypes::UINT:
        // The bits are kept and the type is 2 as for signed integers, so 18446744073709551615
        // arrives as -1. Nothing in the result tells the host that the value was unsigned.
        out->value.i = int64_t(v.asUInt64());
        out->type = 2;
        return following(v);
      case zuPackTypes::FLOAT:
        out->value.f = v.asFloat();
        out->type = 4;
        return following(v);
      case zuPackTypes::STRING: {
        const char* text = v.string();
        out->value.p = text ? text : "";
        out->type = 6;
        return following(v);
      }
      case zuPackTypes::BLOB:
        out->value.p = v.blobData();
        out->type = 7;
        return following(v);
      case zuPackTypes::LIST:
      case zuPackTypes::DICT: {
        // The count goes out with the type because the returned cursor leads into the container,
        // not past it. An empty one returns null just as the last scalar does, even when more
        // values follow it.
        const int64_t count = v.size();
        out->value.i = count;
        out->type = v.type() == zuPackTypes::LIST ? 9 : 10;
        return count > 0 ? v.begin().cursor() : nullptr;
      }
      case zuPackTypes::ITEM: {
        const uint8_t* item = v.valuePosition();
        uint32_t hash = 0;
        // The key is read at the very position that is returned, so the next read starts on it and
        // not behind it.
        const char* text = pack_keylike(item, v.end(), hash);
        out->value.key = {text, hash};
        out->type = 12;
        return item;
      }
      case zuPackTypes::ALIAS: {
        // The alias is reported by its name only; finding the anchored value it refers to is left
        // to the host.
        const zuKey key = v.alias();
        out->value.key = {key.text, key.hash};
        out->type = 15;
        return following(v);
      }
      default:
        // The end marker lands here too, so reading at the end of a pack gives null and type 255.
        return nullptr;
    }
  }, [&] {
    // What was written before the check stopped is no answer.
    std::memset(out->value.bytes, 0, sizeof out->value.bytes);
    out->type = 255;
  });
}

// The result does not go through following(), so it is not tested for the end marker. If it does
// stand on one, tovPackReadOne answers with type 255.
const void* tovPackNext(const void* cursor, int32_t n) {
  return guarded<const void*>("tovPackNext", nullptr, [&]() -> const void* {
    zuPackVar v = tovRawPackValue(cursor);
    if (!v.cursor()) return nullptr;
    return v.advance(n).cursor();
  });
}

const void* tovPackSkip(const void* buffer) {
  return guarded<const void*>("tovPackSkip", nullptr, [&]() -> const void* {
    if (!buffer) return nullptr;
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    // Only a buffer that starts with the magic is long enough to hold a header. The magic is tested a
    // byte at a time, so the test reads no further than the first byte that differs ('Z' alone is a
    // one-byte integer, followed by the end marker).
    const bool magic = p[0] == 'Z' && p[1] == 'P' && p[2] == 'K' && p[3] == 0;
    // The magic alone does not move the cursor; the header must be recognised as well, otherwise
    // the bytes are read as a bare pack from their start. No size is passed in, so the root offset
    // is applied as the header gives it. tovPackCheck is the function that compares it with a
    // size.
    if (magic && zuPackHasFileHeader(p, zuPACK_FILE_HEADER_SIZE))
      p += zuPackFileRootOffset(p);
    return tovRawPackValue(p).cursor();
  });
}

// Unlike the other cursor functions, this one knows the real end and holds every step to it. What
// it returns is the root's cursor, past header and padding, so the host can read from there
// directly.
const void* tovPackCheck(const void* buffer, uint64_t size) {
  return guarded<const void*>("tovPackCheck", nullptr, [&]() -> const void* {
    if (!buffer || size == 0) return nullptr;
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    const uint8_t* end = p + size;
    // Four bytes are compared because the literal's closing zero is part of the magic; the size
    // test comes first so that a shorter buffer is not read past its end.
    if (size >= 4 && std::memcmp(p, "ZPK", 4) == 0) {
      // The magic promises a file: without a header this reads, the bytes are nothing.
      if (!zuPackHasFileHeader(p, size)) return nullptr;
      const uint32_t offset = zuPackFileRootOffset(p);
      // An offset equal to the size is refused as well, since it leaves no byte for the root: in a
      // 32-byte buffer the last offset let through is 31.
      if (offset >= size) return nullptr;
      p += offset;
    }
    p = pack_skip_padding(p, end);
    if (!p || p >= end) return nullptr;
    // The readers look at the token after a value to tell whether another follows: the root must be
    // followed by the end marker the writer puts there, within the bytes.
    const uint8_t* after = pack_validate(p, end);
    // Padding may stand between the root and its end marker, so it is skipped before the marker is
    // looked for.
    if (after) after = pack_skip_padding(after, end);
    if (!after || after >= end || pack_type(after, end) != zuPackTypes::END) return nullptr;
    return p;
  });
}

const void* tovPackFind(const void* dict, const tov::Key* key) {
  return guarded<const void*>("tovPackFind", nullptr, [&]() -> const void* {
    if (!key) return nullptr;
    zuPackVar v = tovRawPackValue(dict);
    if (!v.cursor()) return nullptr;
    // Only the key's hash takes part in the search. The host must have filled in `crc`; a key with
    // just its text set does not find its entry.
    return v.find(zuKey::fromHash(key->crc)).cursor();
  });
}

void tovPackGetItemKey(const void* item, tov::Key* key) {
  if (!key) {
    zuLogError("<tovPackGetItemKey> key は必ず有効なポインタを指定してください");
    return;
  }
  const bool read = guarded<bool>("tovPackGetItemKey", false, [&] {
    zuPackVar v = tovRawPackValue(item);
    storeKey(key, v.cursor() ? v.key() : zuKey());
    return true;
  });
  // The exception comes before storeKey is reached, so the host's key would still hold its old
  // contents. Storing an empty key makes a damaged pack look the same as a null cursor.
  if (!read) storeKey(key, zuKey());
}

const void* tovPackGetItemValue(const void* item) {
  return guarded<const void*>("tovPackGetItemValue", nullptr, [&]() -> const void* {
    zuPackVar v = tovRawPackValue(item);
    if (!v.cursor()) return nullptr;
    return v.value().cursor();
  });
}

// Same pattern as tovPackGetItemKey: a null cursor or a damaged pack gives an empty key, and a
// null `key` is logged and nothing is read.
void tovPackGetAnchor(const void* cursor, tov::Key* key) {
  if (!key) {
    zuLogError("<tovPackGetAnchor> key は必ず有効なポインタを指定してください");
    return;
  }
  const bool read = guarded<bool>("tovPackGetAnchor", false, [&] {
    zuPackVar v = tovRawPackValue(cursor);
    storeKey(key, v.cursor() ? v.anchor() : zuKey());
    return true;
  });
  if (!read) storeKey(key, zuKey());
}

void tovPackGetTag(const void* cursor, tov::Key* key) {
  if (!key) {
    zuLogError("<tovPackGetTag> key は必ず有効なポインタを指定してください");
    return;
  }
  const bool read = guarded<bool>("tovPackGetTag", false, [&] {
    zuPackVar v = tovRawPackValue(cursor);
    storeKey(key, v.cursor() ? v.tag() : zuKey());
    return true;
  });
  if (!read) storeKey(key, zuKey());
}

// A damaged pack gives 0 here, not an error code, while bad arguments give tovERROR_INVALID_ARGS.
// The element types use the numbers tovPackReadOne reports: 2 for integers, 4 for floats, 6 for
// strings.
int32_t tovPackCopyTo(const void* cursor, const tovPackCopyArgs* args) {
  return guarded<int32_t>("tovPackCopyTo", int32_t(0), [&]() -> int32_t {
    if (!args) return tovERROR_INVALID_ARGS;
    const zuPackVar v = tovRawPackValue(cursor);
    void* dst = args->destination;
    const int first = args->first;
    const int count = args->maxCount;
    switch (args->elementType) {
      // Type and size together choose the C++ type written: 2 with size 8 fills int64_t elements,
      // 4 with size 4 fills floats. Any other size falls out of the switch to the argument error.
      case 2:
        if (args->elementSize == 4) return v.copyTo(static_cast<int32_t*>(dst), first, count);
        if (args->elementSize == 8) return v.copyTo(static_cast<int64_t*>(dst), first, count);
        break;
      case 4:
        if (args->elementSize == 4) return v.copyTo(static_cast<float*>(dst), first, count);
        if (args->elementSize == 8) return v.copyTo(static_cast<double*>(dst), first, count);
        break;
      case 6:
        // The destination is an array of pointers, not of characters, and elementSize is not
        // looked at.
        return v.copyTo(static_cast<const char**>(dst), first, count);
      default:
        break;
    }
    return tovERROR_INVALID_ARGS;
  });
}

int32_t tovPackFormatWrite(void* buffer, uint64_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = guarded<int>("tovPackFormatWrite", -1, [&] {
    return zuPackFormatter::writeRangeVargs(format, buffer, size_t(size), args);
  });
  // This stands outside the guarded body so that it is reached even when the formatter throws.
  // Only then are the formatter's negative results translated into the host's codes; zero and
  // above go back unchanged.
  va_end(args);
  if (result >= 0) return result;
  if (result == zuPackFormatter::kFormatError) return tovERROR_INVALID_ARGS;
  if (result == zuPackFormatter::kBufferOver) return tovERROR_BUFFER_TOO_SMALL;
  return tovERROR_INVALID_DATA;
}

#ifndef TOV_RODUVA

namespace {

// One container written by `fill` into the caller's range; the bytes it needs.
template <class Fill>
int32_t writeContainer(void* buffer, uint64_t size, bool dict, Fill&& fill) {
  zuPackRangeStream stream(buffer, size_t(size));
  {
    zuPackWriter writer(&stream);
    const int32_t depth = writer.depth();
    if (dict) {
      writer.beginDict();
    } else {
      writer.beginList();
    }
    fill(writer);
    writer.end();
    // `fill` must close every container it opens, or the end() above would close an inner one and
    // leave this one open.
    zuASSERT(depth == writer.depth() && "depth_ == pkw_->depth()");
  }
  // The position is read after the writer's scope has closed, so it counts anything the writer
  // still puts out when it is destroyed.
  return int32_t(stream.position());
}

void writeValue(zuPackWriter& writer, const void* cursor) {
  zuPackVar v = tovRawPackValue(cursor);
  if (v.cursor()) {
    writer.writePackVar(v);
  } else {
    // A missing value is written as null rather than left out, so each dictionary key keeps a
    // value and list positions hold: for values a, null, b the last one stays at index 2.
    writer.writeNull();
  }
}

}  // namespace

int32_t tovPackWriteDict(void* buffer, uint64_t size, const tovPackDictItem* items, int32_t count) {
  return guarded<int32_t>("tovPackWriteDict", int32_t(tovERROR_INVALID_DATA), [&]() -> int32_t {
    return writeContainer(buffer, size, true, [&](zuPackWriter& writer) {
      // A null `items` or a count of zero or less writes an empty dictionary. Entries go out in
      // the given order, with no look for repeated keys.
      for (int32_t i = 0; items && i < count; ++i) {
        writer.writeKey(zuKey(items[i].key));
        writeValue(writer, items[i].value);
      }
    });
  });
}

int32_t tovPackWriteList(void* buffer, uint64_t size, const void* const* values, int32_t count) {
  return guarded<int32_t>("tovPackWriteList", int32_t(tovERROR_INVALID_DATA), [&]() -> int32_t {
    return writeContainer(buffer, size, false, [&](zuPackWriter& writer) {
      // As with the dictionary, a null array or a count of zero or less gives an empty list.
      for (int32_t i = 0; values && i < count; ++i) writeValue(writer, values[i]);
    });
  });
}

#endif

tovStatus tovPackParseJson(const char* text, tov::Memory** out) {
  return guarded<tovStatus>("tovPackParseJson", tovStatus(tovERROR_INVALID_DATA), [&]() -> tovStatus {
    if (!out || !text) return tovERROR_INVALID_ARGS;
    return parsed(zuPackJsonSerializer::load(text, -1, false), out);
  });
}

tovStatus tovPackParseYaml(const char* text, tov::Memory** out) {
  return guarded<tovStatus>("tovPackParseYaml", tovStatus(tovERROR_INVALID_DATA), [&]() -> tovStatus {
    if (!out || !text) return tovERROR_INVALID_ARGS;
    return parsed(zuPackYamlSerializer::load(text, -1, false), out);
  });
}

tov::Memory* tovPackVar_toJson5(const tov::PackVar* value) {
  return guarded<tov::Memory*>("tovPackVar_toJson5", static_cast<tov::Memory*>(nullptr), [&]() -> tov::Memory* {
    zuPackVar v;
    if (value && value->cursor()) {
      auto* block = reinterpret_cast<zuMemoryBuffer*>(value->memory());
      const auto* data = block ? static_cast<const uint8_t*>(block->data()) : nullptr;
      const auto* cursor = static_cast<const uint8_t*>(value->cursor());
      // A cursor inside its own block is read with the block's real end. Any other cursor, with no
      // block or pointing elsewhere, has no known end and goes through tovRawPackValue.
      if (data && cursor >= data && cursor < data + block->size()) {
        v = zuPackVar(pack_skip_padding(cursor, data + block->size()), data + block->size(), block);
      } else {
        v = tovRawPackValue(cursor);
      }
    }
    std::ostringstream text;
    zuPackJsonSerializer::dumpJson5(text, v, nullptr, -1, false);
    const std::string s = text.str();
    zuMemoryBuffer::Handle handle;
    // The closing zero is stored and counted, so the host can use the block as a C string: the
    // text {} takes 3 bytes. As this is text and not a pack, it gets no zero tail.
    if (s.size() + 1 > zuMemoryBuffer::kMaxSize || !zuMemoryBuffer::allocate(handle, uint32_t(s.size() + 1), 16))
      return nullptr;
    void* bytes = zuMemoryBuffer::lock(handle);
    if (!bytes) return nullptr;
    std::memcpy(bytes, s.c_str(), s.size() + 1);
    zuMemoryBuffer::unlock(handle);
    return hostBlock(handle);
  });
}
