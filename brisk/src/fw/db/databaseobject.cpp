#include "brisk/fw/db/databaseobject.h"

#include <algorithm>
#include <cstring>

#include "brisk/fw/util/bigendian.h"

namespace brisk::fw::db {

namespace {

using util::getBig64;
using util::putBig64;

constexpr size_t kRecordHeaderBytes = 24;

// The length of the NUL-terminated text at the front of `data`, or `limit` when no NUL comes
// within the first `limit` bytes.
size_t textLength(const uint8_t* data, size_t limit) {
  const void* nul = std::memchr(data, 0, limit);
  return nul != nullptr ? size_t(static_cast<const uint8_t*>(nul) - data) : limit;
}

void copyText(char (&to)[ThumbnailInfo::kTextBytes], const char* from) {
  size_t length = from != nullptr ? strnlen(from, ThumbnailInfo::kTextBytes - 1) : 0;
  std::memcpy(to, from, length);
  std::memset(to + length, 0, ThumbnailInfo::kTextBytes - length);
}

}  // namespace

void DatabaseObjectInteger::write(uint8_t* buffer) const { putBig64(buffer, uint64_t(value)); }

bool DatabaseObjectInteger::read(const uint8_t* buffer, size_t size) {
  if (size != 8) return false;
  value = int64_t(getBig64(buffer));
  return true;
}

void DatabaseObjectString::write(uint8_t* buffer) const {
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = 0;
}

bool DatabaseObjectString::read(const uint8_t* buffer, size_t size) {
  size_t length = textLength(buffer, size);
  if (length == size) return false;  // the NUL must lie inside the payload
  text.append(reinterpret_cast<const char*>(buffer), length);
  return true;
}

DatabaseObjectThumbnail::~DatabaseObjectThumbnail() { releasePixels(pixels_); }

size_t DatabaseObjectThumbnail::getSize() const {
  size_t size = 19 + pixelLength_;
  for (const auto& text : texts_) size += strnlen(text, ThumbnailInfo::kTextBytes - 1);
  return size;
}

void DatabaseObjectThumbnail::write(uint8_t* buffer) const {
  for (const auto& text : texts_) {
    size_t length = strnlen(text, ThumbnailInfo::kTextBytes - 1);
    std::memcpy(buffer, text, length);
    buffer[length] = 0;
    buffer += length + 1;
  }
  putBig64(buffer, uint64_t(value_));
  putBig64(buffer + 8, pixelLength_);
  if (pixelLength_ > 0) std::memcpy(buffer + 16, pixels_, pixelLength_);
}

bool DatabaseObjectThumbnail::read(const uint8_t* buffer, size_t size) {
  char texts[3][ThumbnailInfo::kTextBytes] = {};
  size_t at = 0;
  for (auto& text : texts) {
    size_t limit = std::min(size - at, ThumbnailInfo::kTextBytes);
    size_t length = textLength(buffer + at, limit);
    if (length == limit) return false;  // longer than 127 characters, or no NUL before the end
    std::memcpy(text, buffer + at, length);
    at += length + 1;
  }
  if (size - at < 16) return false;
  int64_t value = int64_t(getBig64(buffer + at));
  uint32_t length = uint32_t(getBig64(buffer + at + 8));
  at += 16;
  if (size - at != length) return false;  // the block is exactly the rest of the payload
  std::memcpy(texts_, texts, sizeof texts_);
  value_ = value;
  setPixels(buffer + at, length);
  return true;
}

void DatabaseObjectThumbnail::assign(const ThumbnailInfo& info) {
  for (int i = 0; i < 3; ++i) copyText(texts_[i], info.texts[i]);
  value_ = info.value;
  setPixels(info.pixels, info.pixels != nullptr ? info.pixelLength : 0);
}

void DatabaseObjectThumbnail::copyTextsTo(ThumbnailInfo& info) const {
  std::memcpy(info.texts, texts_, sizeof info.texts);
  info.value = value_;
}

uint8_t* DatabaseObjectThumbnail::takePixels(uint32_t* length) {
  uint8_t* pixels = pixels_;
  *length = pixelLength_;
  pixels_ = nullptr;
  pixelLength_ = 0;
  return pixels;
}

void DatabaseObjectThumbnail::releasePixels(uint8_t* pixels) { delete[] pixels; }

void DatabaseObjectThumbnail::setPixels(const uint8_t* data, uint32_t length) {
  uint8_t* copy = length > 0 ? new uint8_t[length] : nullptr;
  if (copy != nullptr) std::memcpy(copy, data, length);
  releasePixels(pixels_);
  pixels_ = copy;
  pixelLength_ = length;
}

DatabaseObjectRawPixel::DatabaseObjectRawPixel() : words(kWords) {}

void DatabaseObjectRawPixel::write(uint8_t* buffer) const {
  for (uint64_t word : words) {
    putBig64(buffer, word);
    buffer += 8;
  }
}

bool DatabaseObjectRawPixel::read(const uint8_t* buffer, size_t size) {
  if (size != kBytes) return false;
  for (uint64_t& word : words) {
    word = getBig64(buffer);
    buffer += 8;
  }
  return true;
}

DatabaseObjectPtr createObject(int type, const DatabaseObject* source) {
  // The source is the same kind by contract; a mismatched one is copied as an empty object.
  auto* from = const_cast<DatabaseObject*>(source);
  switch (type) {
    case DatabaseObject::kInteger: {
      DatabaseObjectPtr made(new DatabaseObjectInteger);
      auto* object = made ? made->asInteger() : nullptr;
      if (object != nullptr && from != nullptr && from->asInteger() != nullptr) object->value = from->asInteger()->value;
      return made;
    }
    case DatabaseObject::kString: {
      DatabaseObjectPtr made(new DatabaseObjectString);
      auto* object = made ? made->asString() : nullptr;
      if (object != nullptr && from != nullptr && from->asString() != nullptr) object->text = from->asString()->text;
      return made;
    }
    case DatabaseObject::kThumbnail: {
      DatabaseObjectPtr made(new DatabaseObjectThumbnail);
      auto* object = made ? made->asThumbnail() : nullptr;
      if (object != nullptr && from != nullptr && from->asThumbnail() != nullptr) {
        const DatabaseObjectThumbnail& thumbnail = *from->asThumbnail();
        ThumbnailInfo info;
        thumbnail.copyTextsTo(info);
        info.pixels = const_cast<uint8_t*>(thumbnail.pixels());
        info.pixelLength = thumbnail.pixelLength();
        object->assign(info);
      }
      return made;
    }
    case DatabaseObject::kRawPixel: {
      DatabaseObjectPtr made(new DatabaseObjectRawPixel);
      auto* object = made ? made->asRawPixel() : nullptr;
      if (object != nullptr && from != nullptr && from->asRawPixel() != nullptr) object->words = from->asRawPixel()->words;
      return made;
    }
    default:
      return nullptr;
  }
}

std::vector<uint8_t> writeRecordList(const AreaMap& objects) {
  size_t total = 0;
  for (const auto& [name, object] : objects) total += kRecordHeaderBytes + name.size() + 1 + object->getSize();
  std::vector<uint8_t> list(total);
  uint8_t* out = list.data();
  for (const auto& [name, object] : objects) {
    size_t size = object->getSize();
    putBig64(out, uint64_t(object->getType()));
    putBig64(out + 8, uint64_t(object->getVersion()));
    putBig64(out + 16, size);
    out += kRecordHeaderBytes;
    std::memcpy(out, name.c_str(), name.size() + 1);
    out += name.size() + 1;
    object->write(out);
    out += size;
  }
  return list;
}

size_t readRecord(const uint8_t* data, size_t size, DatabaseObjectPtr* out) {
  out->reset();
  if (size < kRecordHeaderBytes) return 0;
  const uint32_t type = uint32_t(getBig64(data));
  const uint32_t version = uint32_t(getBig64(data + 8));
  const uint64_t payloadSize = uint32_t(getBig64(data + 16));
  const size_t nameRoom = size - kRecordHeaderBytes;
  const size_t nameLength = textLength(data + kRecordHeaderBytes, nameRoom);
  if (nameLength == nameRoom) return 0;  // the name's NUL lies outside the list
  const uint64_t headerAndName = kRecordHeaderBytes + uint64_t(nameLength) + 1;
  if (payloadSize > size - headerAndName) return 0;  // the payload reaches past the list
  const size_t length = size_t(headerAndName + payloadSize);

  // Kinds of a fixed size are checked before the object (4.9 MB for raw pixels) is made.
  const bool fixedSizeFits = (type != DatabaseObject::kInteger || payloadSize == 8) &&
                             (type != DatabaseObject::kRawPixel || payloadSize == DatabaseObjectRawPixel::kBytes);
  DatabaseObjectPtr object = fixedSizeFits ? createObject(int(type)) : nullptr;
  if (object != nullptr && version == uint32_t(object->getVersion()) &&
      object->read(data + headerAndName, size_t(payloadSize))) {
    object->setName(std::string(reinterpret_cast<const char*>(data + kRecordHeaderBytes), nameLength));
    *out = std::move(object);
  }
  return length;
}

std::vector<DatabaseObjectPtr> readRecordList(const uint8_t* data, size_t size) {
  std::vector<DatabaseObjectPtr> objects;
  size_t at = 0;
  while (at < size) {
    DatabaseObjectPtr object;
    size_t length = readRecord(data + at, size - at, &object);
    if (length == 0) break;
    if (object != nullptr) objects.push_back(std::move(object));
    at += length;
  }
  return objects;
}

}  // namespace brisk::fw::db
