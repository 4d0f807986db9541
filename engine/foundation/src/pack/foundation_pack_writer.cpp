/*
 * Builds a pack on a zuPackStream value by value and keeps a frame for each open container, so
 * that its element count can be corrected when it closes. A value first passes through
 * beginValue_, which counts it in current_ and writes a pending anchor and tag; then its token
 * goes to the stream. Opening a container saves the parent frame on stack_, and closing it patches
 * the header, restores the parent and calls writeEnd. The scope types tie opening and closing to
 * object lifetime. The file header is likewise filled in by seeking back.
 */
#include <cstring>

#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/pack/packwriter.h"

namespace {

template <class T>
void writerStore(uint8_t* out, T v) {
  std::memcpy(out, &v, sizeof(T));
}

}  // namespace

zuPackWriter::zuPackWriter(zuPackStream* stream) { reset(stream); }

zuPackWriter::~zuPackWriter() { reset(nullptr); }

void zuPackWriter::reset(zuPackStream* stream) {
  // Finish the old stream before letting go of it: the loop closes from the innermost container
  // outwards, and only then is current_ the top-level frame that finishTopLevel_ expects.
  if (stream_) {
    while (!stack_.empty()) closeContainer_();
    finishTopLevel_();
  }
  stream_ = stream;
  current_ = Frame();
  anchor_.clear();
  tag_.clear();
  attachPosition_ = stream_ ? stream_->tell() : 0;
}

// Each value, containers included, has to pass here once before its token is written. The count
// goes up even without a stream. A pending anchor goes out before a pending tag.
void zuPackWriter::beginValue_() {
  ++current_.count;
  if (!stream_) return;
  if (anchor_.key) {
    stream_->writeAnchor(anchor_.asKey());
    anchor_.clear();
  }
  if (tag_.key) {
    stream_->writeTag(tag_.asKey());
    tag_.clear();
  }
}

// Call after beginValue_: the saved parent frame must already count the new container, and anchor
// and tag must already be written, so that depth is the position of the container's own first
// byte. closeContainer_ seeks back to it.
int32_t zuPackWriter::push_() {
  zuASSERT(!anchor_.key && !tag_.key);
  stack_.push_back(current_);
  current_ = Frame();
  current_.depth = stream_ ? uint32_t(stream_->tell()) : 0;
  return int32_t(current_.depth);
}

// An anchor or tag set inside the container with no value after it is dropped here, so it can't
// attach to the parent's next value.
void zuPackWriter::pop_() {
  anchor_.clear();
  tag_.clear();
  if (!zuASSERT(!stack_.empty())) return;
  current_ = stack_.back();
  stack_.pop_back();
}

// maxsize settles the width of the count field; the real count may be lower and is patched on
// close.
int32_t zuPackWriter::beginList(uint32_t maxsize) {
  if (!zuASSERT(maxsize < 0x80000000UL)) maxsize = 0x7FFFFFFF;
  beginValue_();
  const int32_t depth = push_();
  current_.type = zuPackTypes::LIST;
  current_.maxsize = maxsize;
  if (stream_) stream_->beginList(maxsize);
  return depth;
}

int32_t zuPackWriter::beginDict(uint32_t maxsize, bool sorted) {
  // The top bit must stay free, because a dict's 4-byte count shares its word with the sorted
  // flag.
  if (!zuASSERT(maxsize < 0x80000000UL)) maxsize = 0x7FFFFFFF;
  beginValue_();
  const int32_t depth = push_();
  current_.type = zuPackTypes::DICT;
  current_.sorted = sorted ? 1 : 0;
  current_.maxsize = maxsize;
  if (stream_) stream_->beginDict(maxsize, sorted);
  return depth;
}

// Rewrites the header's count when fewer values came than announced. The field is chosen by
// maxsize, not by the real count, since the header was laid out for maxsize. After beginList(1000)
// and 3 values, m is 1000, so the two bytes at depth + 1 become 3 and the code byte stays.
void zuPackWriter::closeContainer_() {
  zuASSERT(current_.count <= current_.maxsize);
  if (stream_ && current_.count < current_.maxsize) {
    const int32_t back = stream_->tell();
    const uint32_t n = current_.count;
    const uint32_t m = current_.maxsize;
    uint8_t b[4];
    if (current_.type == zuPackTypes::LIST) {
      if (m <= 15) {
        b[0] = uint8_t(zuPackCode::FIXLIST + n);
        stream_->seek(int32_t(current_.depth));
        stream_->write(b, 1);
      } else {
        stream_->seek(int32_t(current_.depth) + 1);
        if (m <= 255) b[0] = uint8_t(n), stream_->write(b, 1);
        else if (m <= 65535) writerStore<uint16_t>(b, uint16_t(n)), stream_->write(b, 2);
        else writerStore<uint32_t>(b, n), stream_->write(b, 4);
      }
    } else if (current_.type == zuPackTypes::DICT) {
      const uint32_t s = current_.sorted ? 1 : 0;
      if (m <= 15) {
        b[0] = uint8_t(zuPackCode::FIXDICT + n);
        stream_->seek(int32_t(current_.depth));
        stream_->write(b, 1);
      } else {
        stream_->seek(int32_t(current_.depth) + 1);
        // The field's top bit holds the sorted flag, which leaves 7, 15 or 31 bits for the count;
        // hence limits of 127 and 32767 where a list has 255 and 65535. A sorted dict with m = 100
        // and n = 5 stores 1 << 7 | 5 = 0x85.
        if (m <= 127) b[0] = uint8_t(s << 7 | n), stream_->write(b, 1);
        else if (m <= 32767) writerStore<uint16_t>(b, uint16_t(s << 15 | n)), stream_->write(b, 2);
        else writerStore<uint32_t>(b, s << 31 | n), stream_->write(b, 4);
      }
    } else {
      zuASSERT(false);
    }
    // Back to the end of the data, or the next write would land on the container's own contents.
    stream_->seek(back);
  }
  pop_();
  if (stream_) stream_->writeEnd();
}

// A stream still at its attach position gets an end too, so an empty pack is also terminated.
void zuPackWriter::finishTopLevel_() {
  if (!zuASSERT(zuPackTypes::NONE == current_.type)) return;
  if (!stream_) return;
  // A second finish (such as the destructor's after an explicit end) writes nothing.
  if (current_.count == 0 && stream_->tell() != attachPosition_) return;
  stream_->writeEnd();
  current_.count = 0;
}

void zuPackWriter::end() {
  if (!stack_.empty()) closeContainer_();
  else finishTopLevel_();
}

// Adds nothing to the count: the value that follows does that in beginValue_, so a dict's count is
// its number of pairs. Each key needs exactly one value after it.
void zuPackWriter::writeKey(const zuKey& key) {
  zuASSERT(zuPackTypes::DICT == current_.type);
  if (stream_) stream_->writeKey(key);
}

void zuPackWriter::writeItem(const zuKey& key, const zuPackVar& value, const zuPackNameTable* names) {
  writeKey(key);
  writePackVar(value, names);
}

void zuPackWriter::setPending_(PendingKey& pending, const zuKey& key) {
  pending.clear();
  pending.key = key.hash;
  if (key.text) {
    pending.name.assign(key.text);
    pending.hasText = true;
  }
}

void zuPackWriter::setAnchor(const zuKey& key) { setPending_(anchor_, key); }
void zuPackWriter::setTag(const zuKey& key) { setPending_(tag_, key); }

// A null takes the place of the bad value, so a key already written still gets its value and the
// count stays right.
void zuPackWriter::writeInvalid_() {
  zuLogDebug("<zuPackWriter::writePackVar()> value is invalid.");
  beginValue_();
  if (stream_) stream_->writeNull();
}

void zuPackWriter::writePackVar(const zuPackVar& value, const zuPackNameTable* names) {
  if (names) {
    // Validated once (bounded nesting included); the rebuild below then walks trusted bytes.
    if (!value.cursor() || !pack_validate(value.cursor(), value.end())) {
      writeInvalid_();
      return;
    }
    copyStructured_(value, *names, 0);
    return;
  }
  const uint8_t* p = value.cursor();
  const uint8_t* end = value.end();
  // The source's own anchor is stepped over; one set through setAnchor is still written by
  // beginValue_.
  if (p && pack_type(p, end) == zuPackTypes::ANCHOR) p = pack_next(p, end);
  // The copied bytes must form one whole value inside the source buffer: a malformed or too deeply
  // nested value becomes NIL rather than corrupting the pack being built.
  const uint8_t* after = p ? pack_validate(p, end) : nullptr;
  if (!p || !after || pack_type(p, end) == zuPackTypes::END) {
    writeInvalid_();
    return;
  }
  beginValue_();
  if (stream_) stream_->write(p, int32_t(after - p));
}

// Rebuilds one value recursively. Each path calls beginValue_ once, directly or through beginDict,
// beginList or writeInvalid_, so the parent's count rises by one per call.
void zuPackWriter::copyStructured_(const zuPackVar& v, const zuPackNameTable& names, int depth) {
  const uint8_t* p = v.cursor();
  const uint8_t* stop = v.end();
  if (!p || p >= stop || depth > zuPACK_MAX_DEPTH) {
    writeInvalid_();
    return;
  }
  auto nameOf = [&](const zuKey& k) -> const char* { return k.text ? k.text : names.find(k.hash); };
  const zuKey a = v.anchor();
  if (a.hash || a.text) {
    const char* name = nameOf(a);
    if (*name) setAnchor(zuKey(name));
  }
  const zuKey t = v.tag();
  if (t.hash || t.text) {
    const char* name = nameOf(t);
    if (*name) setTag(zuKey(name));
  }
  const uint8_t* vp = v.valuePosition();
  const zuPackVar bare(vp, stop, v.buffer());
  switch (bare.type()) {
    case zuPackTypes::DICT: {
      // Rebuilt as unsorted whatever the source says. The source's size serves as maxsize, so the
      // count field is wide enough for its items.
      beginDict(uint32_t(bare.size()), false);
      for (zuPackVar item = bare.begin(); item.isok(); ++item) {
        if (item.isItem()) {
          writeKey(zuKey(nameOf(item.key())));
          copyStructured_(item.value(), names, depth + 1);
        } else {
          zuLogError("<DEBUG_ASSERT> %s", "!\"<zuPackVar::key()> itemではないためkeyを持っていません\"");
          writeKey(zuKey(names.find(0)));
          copyStructured_(zuPackVar(), names, depth + 1);
        }
      }
      end();
      return;
    }
    case zuPackTypes::LIST: {
      beginList(uint32_t(bare.size()));
      for (zuPackVar e = bare.begin(); e.isok(); ++e) copyStructured_(e, names, depth + 1);
      end();
      return;
    }
    case zuPackTypes::ALIAS: {
      beginValue_();
      if (stream_) stream_->writeAlias(zuKey(nameOf(bare.alias())));
      return;
    }
    default: {
      const uint8_t* after = pack_next(vp, stop);
      if (!after || bare.type() == zuPackTypes::END) {
        writeInvalid_();
        return;
      }
      beginValue_();
      if (stream_) stream_->write(vp, int32_t(after - vp));
    }
  }
}

// This and the writers below, down to writeBlob, share one order: beginValue_ first, so that
// anchor and tag stand before the token, then the stream call.
void zuPackWriter::writeNull() {
  beginValue_();
  if (stream_) stream_->writeNull();
}
void zuPackWriter::writeBool(bool value) {
  beginValue_();
  if (stream_) stream_->writeBool(value);
}
void zuPackWriter::writeInt(int64_t value) {
  beginValue_();
  if (stream_) stream_->writeInt(value);
}
void zuPackWriter::writeUInt(uint64_t value) {
  beginValue_();
  if (stream_) stream_->writeUInt(value);
}
void zuPackWriter::writeFloat(float value, int precision) {
  beginValue_();
  if (stream_) stream_->writeFloat(value, precision);
}
void zuPackWriter::writeDouble(double value, int precision) {
  beginValue_();
  if (stream_) stream_->writeDouble(value, precision);
}
void zuPackWriter::writeVector(const float v[4], int precision) {
  beginValue_();
  if (stream_) stream_->writeVector(v, precision);
}
void zuPackWriter::writeString(const char* text, int encoding) {
  beginValue_();
  if (stream_) stream_->writeString(text, encoding);
}
void zuPackWriter::writeString(const char* text, size_t length, int encoding) {
  beginValue_();
  if (stream_) stream_->writeString(text, length, encoding);
}
void zuPackWriter::writeAlias(const zuKey& key) {
  beginValue_();
  if (stream_) stream_->writeAlias(key);
}
void zuPackWriter::writeBoolArray(const uint8_t* values, uint32_t count) {
  beginValue_();
  if (stream_) stream_->writeBoolArray(values, count);
}
void zuPackWriter::writeIntArray(const int64_t* values, uint32_t count, int width) {
  beginValue_();
  if (stream_) stream_->writeIntArray(values, count, width);
}
void zuPackWriter::writeUIntArray(const uint32_t* values, uint32_t count, int width) {
  beginValue_();
  if (stream_) stream_->writeUIntArray(values, count, width);
}
void zuPackWriter::writeUInt64Array(const uint64_t* values, uint32_t count, int width) {
  beginValue_();
  if (stream_) stream_->writeUInt64Array(values, count, width);
}
void zuPackWriter::writeFloatArray(const float* values, uint32_t count, int precision) {
  beginValue_();
  if (stream_) stream_->writeFloatArray(values, count, precision);
}
void zuPackWriter::writeDoubleArray(const double* values, uint32_t count, int precision) {
  beginValue_();
  if (stream_) stream_->writeDoubleArray(values, count, precision);
}
void zuPackWriter::writeVectorArray(const float* values, uint32_t count, int precision) {
  beginValue_();
  if (stream_) stream_->writeVectorArray(values, count, precision);
}
int zuPackWriter::writeBlob(const void* data, uint32_t length, int alignClass) {
  beginValue_();
  return stream_ ? stream_->writeBlob(data, length, alignClass) : alignClass;
}

zuPackWriter::ListScope::ListScope(zuPackWriter& w, uint32_t maxsize) : ListScope(&w, maxsize) {}
// A null writer gives a scope that does nothing.
zuPackWriter::ListScope::ListScope(zuPackWriter* w, uint32_t maxsize)
    : pkw_(w), depth_(w ? w->beginList(maxsize) : 0) {}
zuPackWriter::ListScope::~ListScope() {
  if (!pkw_) return;
  zuASSERT(depth_ == pkw_->depth());
  pkw_->end();
}

zuPackWriter::DictScope::DictScope(zuPackWriter& w, uint32_t maxsize, bool sorted) : DictScope(&w, maxsize, sorted) {}
zuPackWriter::DictScope::DictScope(zuPackWriter* w, uint32_t maxsize, bool sorted)
    : pkw_(w), depth_(w ? w->beginDict(maxsize, sorted) : 0) {}
zuPackWriter::DictScope::~DictScope() {
  if (!pkw_) return;
  zuASSERT(depth_ == pkw_->depth());
  pkw_->end();
}

zuPackWriterScope::zuPackWriterScope(zuPackStream* stream) : writer_(stream) {
  root_.emplace(writer_, 0x7FFFFFFF, false);
}

// The root dict must close while writer_ still exists, and the explicit reset ensures that
// whatever the member order. writer_'s own destructor then finishes the top level.
zuPackWriterScope::~zuPackWriterScope() { root_.reset(); }

// The caller's scope object has to die before this one, or the root would close the wrong
// container.
zuPackWriter::DictScope zuPackWriterScope::valueDict() {
  writer_.writeKey(zuKey("value"));
  return zuPackWriter::DictScope(writer_, 0x7FFFFFFF, false);
}

zuPackWriter::ListScope zuPackWriterScope::valueList() {
  writer_.writeKey(zuKey("value"));
  return zuPackWriter::ListScope(writer_, 0x7FFFFFFF);
}

zuPackFileHeaderWriter::zuPackFileHeaderWriter(zuPackStream& stream) : stream_(stream), start_(stream.tell()) {
  stream_.write(nullptr, int32_t(zuPACK_FILE_HEADER_SIZE));
}

void zuPackFileHeaderWriter::finish() {
  // The size counts from start_, so it includes the header. The last seek returns to the end for
  // further writes.
  const int32_t endPos = stream_.tell();
  uint8_t header[16];
  zuPackMakeFileHeader(header, uint64_t(endPos - start_));
  stream_.seek(start_);
  stream_.write(header, 16);
  stream_.seek(endPos);
}
