#include "brisk/fw/db/databasepackbase.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "brisk/fw/client/packetcipher.h"
#include "brisk/fw/db/packtext.h"
#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/util/keysettings.h"
#include "brisk/fw/util/secureblock.h"
#include "brisk/fw/util/stringutil.h"
#include "gui/nutmeg/nmmemory.h"

namespace brisk::fw::db {
namespace {

constexpr char kUnit[] = "fw/db/DatabasePack";
// A single text is never longer than this; the parser's lines are far shorter.
constexpr size_t kMaxStringBytes = size_t(1) << 30;

void* spaceAllocate(size_t bytes) { return nutmeg::NmMemoryObjectAttr::operator new(bytes); }
void spaceRelease(void* block) { nutmeg::NmMemoryObjectAttr::operator delete(block); }

uint32_t readWord(const uint8_t* at) {
  return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
}

void writeWord(uint8_t* at, uint32_t value) {
  at[0] = uint8_t(value >> 24);
  at[1] = uint8_t(value >> 16);
  at[2] = uint8_t(value >> 8);
  at[3] = uint8_t(value);
}

// Padded text bytes of a record whose length word (text + NUL) is `stored`.
uint32_t paddedLength(uint32_t stored) { return (stored + 3) & ~3u; }

std::string dataRoot() {
  if (auto frame = frame::getMainFrame()) return frame->getWorkDirectoryCStr();
  return frame::workingFolder() + "/data";
}

bool usable(const std::string& path) {
  return util::FileUtil::exists(path.c_str()) && util::FileUtil::getSize(path.c_str()) > 0;
}

// base + one of the language folders + rest: the language's own, then "us", else the plain folder.
std::string localise(const std::string& base, const std::string& rest, int language) {
  if (language != 0) {
    if (language != 1) {
      const char* code = packLanguageCode(language);
      const std::string own = code ? base + "/locale/" + code + "/zpk/" + rest : base + "/zpk/" + rest;
      if (usable(own)) return own;
    }
    const std::string us = base + "/locale/us/zpk/" + rest;
    if (usable(us)) return us;
  }
  return base + "/zpk/" + rest;
}

bool isAbsolute(const char* name) {
  if (std::strlen(name) < 3) return false;
  return name[0] == '/' || (name[1] == ':' && (name[2] == '/' || name[2] == '\\'));
}

void copyPackText(uint8_t* cursor, const char* text, size_t bytes) {
  const size_t length = strnlen(text, bytes);
  std::memcpy(cursor, text, length);
  std::memset(cursor + length, 0, bytes - length);
}

}  // namespace

std::string packFileKey(const std::string& path) {
  const size_t slash = path.rfind('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.resize(dot);
  return base;
}

std::string sealPackTable(const std::string& key, std::string_view table) {
  std::string plaintext("DAT", 4);
  plaintext.append(table);
  if (!table.empty() && table.back() != '\n') plaintext += '\n';
  const size_t payload = (plaintext.size() + 3) & ~size_t(3);
  if (key.empty() || payload > UINT32_MAX - kSecureBlockTrailerBytes) return {};
  std::string file(payload + kSecureBlockTrailerBytes, '\0');
  std::memcpy(file.data(), plaintext.data(), plaintext.size());
  if (sealSecureBlock(key.data(), key.size(), reinterpret_cast<uint8_t*>(file.data()), file.size(),
                      uint32_t(plaintext.size())) < 0)
    return {};
  return file;
}

const char* packLanguageCode(int index) {
  static const char* const kCodes[] = {"jp", "us", "en", "fr", "it", "de", "es", "ko", "ch", "ck", "ru"};
  return index >= 0 && index < int(std::size(kCodes)) ? kCodes[index] : nullptr;
}

DatabasePackBase::DatabasePackBase()
    : language_([] {
        auto frame = frame::getMainFrame();
        return frame ? frame->getLanguageIndex() : 0;
      }) {}

DatabasePackBase::~DatabasePackBase() { clearStrings(); }

const client::CipherKey& DatabasePackBase::stringKey() {
  if (!stringKey_) {
    const auto& key = util::keySettings().packStringKey;
    stringKey_ = std::make_unique<client::CipherKey>(key.data(), key.size());
  }
  return *stringKey_;
}

int DatabasePackBase::languageIndex() const { return language_ ? language_() : 0; }

uint32_t DatabasePackBase::currentChunkSize() const { return currentChunk_ ? currentChunk_->size : 0; }
uint32_t DatabasePackBase::currentChunkUsed() const { return currentChunk_ ? currentChunk_->used : 0; }

bool DatabasePackBase::addChunk(uint32_t size) {
  auto* chunk = static_cast<Chunk*>(spaceAllocate(sizeof(Chunk)));
  auto* data = static_cast<uint8_t*>(spaceAllocate(size));
  if (!chunk || !data) {
    spaceRelease(chunk);
    spaceRelease(data);
    return false;
  }
  *chunk = Chunk{nullptr, currentChunk_, data, size, 0};
  if (currentChunk_) {
    chunk->next = currentChunk_->next;
    if (chunk->next) chunk->next->previous = chunk;
    currentChunk_->next = chunk;
  } else {
    firstChunk_ = chunk;
  }
  currentChunk_ = chunk;
  ++chunkCount_;
  return true;
}

bool DatabasePackBase::growIndex() {
  const uint32_t capacity = indexCapacity_ + kIndexStep;
  auto** table = static_cast<uint8_t**>(spaceAllocate(sizeof(uint8_t*) * capacity));
  if (!table) return false;
  std::fill(table, table + capacity, nullptr);
  if (index_) std::copy(index_, index_ + indexUsed_, table);
  spaceRelease(index_);
  index_ = table;
  indexCapacity_ = capacity;
  return true;
}

bool DatabasePackBase::beginStrings() {
  clearStrings();
  return addChunk(kChunkBytes) && growIndex();
}

void DatabasePackBase::clearStrings() {
  for (Chunk* chunk = firstChunk_; chunk;) {
    Chunk* next = chunk->next;
    spaceRelease(chunk->data);
    spaceRelease(chunk);
    chunk = next;
  }
  firstChunk_ = currentChunk_ = nullptr;
  chunkCount_ = 0;
  spaceRelease(index_);
  index_ = nullptr;
  indexCapacity_ = 0;
  indexUsed_ = 1;
}

uint32_t DatabasePackBase::allocString(const char* text) {
  const size_t length = std::strlen(text);
  if (length == 0) return 0;
  if (length > kMaxStringBytes) {
    reportAssertion(kUnit, __LINE__, nullptr, "false");
    return 0;
  }
  const uint32_t padded = paddedLength(uint32_t(length) + 1);
  const uint32_t record = padded + kRecordOverhead;
  if (!currentChunk_ || currentChunk_->used + record >= currentChunk_->size - 1) {
    if (!addChunk(record <= kChunkBytes ? kChunkBytes : record + kChunkBytes)) return 0;
  }
  if (currentChunk_->used + record > currentChunk_->size) {
    reportAssertion(kUnit, __LINE__, nullptr, "(strmem->ofs + memsize) <= strmem->size");
    return 0;
  }
  if (indexUsed_ + 1 >= indexCapacity_ && !growIndex()) return 0;

  uint8_t* at = currentChunk_->data + currentChunk_->used;
  writeWord(at, uint32_t(length) + 1);
  std::memcpy(at + 4, text, length);
  std::memset(at + 4 + length, 0, padded - length);
  currentChunk_->used += record;
  if (sealSecureBlock(stringKey(), at + 4, padded + kSecureBlockTrailerBytes, padded) < 0)
    reportAssertion(kUnit, __LINE__, nullptr, "false");
  index_[indexUsed_] = at;
  return indexUsed_++;
}

const char* DatabasePackBase::getString(uint32_t index) {
  if (index == 0 || index >= indexUsed_) return "";
  uint8_t* at = index_[index];
  const uint32_t stored = readWord(at);
  if (stored != kOpenedMark) {
    const uint32_t padded = paddedLength(stored);
    if (openSecureBlock(stringKey(), at + 4, padded + kSecureBlockTrailerBytes) < 0) {
      reportAssertion(kUnit, __LINE__, nullptr, "false");
      std::memset(at + 4, 0, padded);
    }
    writeWord(at, kOpenedMark);
  }
  return reinterpret_cast<const char*>(at + 4);
}

std::string DatabasePackBase::resolvePath(const char* name) const {
  const int language = languageIndex();
  if (!isAbsolute(name)) {
    std::string base = dataRoot();
    std::string rest = name;
    const size_t split = rest.find("::");
    if (split != std::string::npos) {
      const std::string first = rest.substr(0, split);
      std::string second = rest.substr(split + 2);
      const size_t further = second.find("::");
      if (further != std::string::npos) second.resize(further);
      base += "/." + first;
      rest = second;
    }
    return localise(base, rest, language);
  }
  std::string path = name;
  std::replace(path.begin(), path.end(), '\\', '/');
  const size_t folder = path.find("/zpk/");
  if (folder == std::string::npos) return path;
  return localise(path.substr(0, folder), path.substr(folder + 5), language);
}

PackPlaintext DatabasePackBase::loadFile(const char* name) const {
  const std::string path = resolvePath(name);
  logPrintf("load zpk <%s>\n", path.c_str());
  auto buffer = util::FileUtil::readFile(path.c_str());
  if (!buffer) return {};
  const std::string key = packFileKey(path);
  if (key.empty()) return {};
  const int64_t version = openSecureBlock(key.data(), key.size(), buffer->data(), size_t(buffer->size()));
  // The stored length must lie inside the payload.
  if (version < 0 || uint64_t(version) > uint64_t(buffer->size()) - kSecureBlockTrailerBytes) return {};
  return PackPlaintext{std::move(buffer), uint32_t(version)};
}

int DatabasePackBase::columnTypeOf(const char* columnText) {
  const char* equals = std::strchr(columnText, '=');
  if (!equals) return kColumnString;
  const char* type = equals + 1;
  static const struct {
    const char* name;
    int code;
  } kNamed[] = {{"id128", kColumnId128}, {"id1", kColumnId128},  {"i128", kColumnId128}, {"qid", kColumnId128},
                {"id64", kColumnId64},   {"did", kColumnDid},    {"mid", kColumnMid},    {"str", kColumnString},
                {"lstr", kColumnLongString}, {"date", kColumnId128}};
  for (const auto& named : kNamed)
    if (std::strcmp(type, named.name) == 0) return named.code;
  switch (type[0]) {
    case 'f': return kColumnFloat;
    case 'F': return kColumnFixed;
    case 'i':
    case 'r': return kColumnInt;
    case 'u': return kColumnUnsigned;
    case 'b': return kColumnByte;
    case 'B': return kColumnByteUpper;
    case 'h': return kColumnHalf;
    case 'H': return kColumnHalfUpper;
    default: reportAssertion(kUnit, __LINE__, nullptr, "false"); return kColumnInt;
  }
}

size_t DatabasePackBase::cellBytes(int code) {
  switch (code) {
    case kColumnId128: return 16;
    case kColumnId64:
    case kColumnDid: return 8;
    case kColumnMid: return 12;
    case kColumnString:
    case kColumnLongString:
    case kColumnFloat:
    case kColumnInt:
    case kColumnUnsigned: return 4;
    case kColumnByte:
    case kColumnByteUpper: return 1;
    case kColumnHalf:
    case kColumnHalfUpper:
    case kColumnFixed: return 2;
    default: return 0;
  }
}

uint8_t* DatabasePackBase::encodeCell(int code, uint8_t* cursor, const char* text) {
  const size_t bytes = cellBytes(code);
  switch (code) {
    case kColumnId128:
    case kColumnId64:
    case kColumnDid:
    case kColumnMid: copyPackText(cursor, text, bytes); break;
    case kColumnString:
    case kColumnLongString: {
      uint32_t index;
      if (std::strchr(text, '\t')) {
        std::string cell = text;
        tabsToLineFeeds(cell);
        index = allocString(cell.c_str());
      } else {
        index = allocString(text);
      }
      std::memcpy(cursor, &index, 4);
      break;
    }
    case kColumnFloat: {
      const float value = float(std::atof(text));
      std::memcpy(cursor, &value, 4);
      break;
    }
    case kColumnFixed: {
      const double scaled = std::trunc(double(float(std::atof(text))) * 4096.0);
      const int16_t value = std::isnan(scaled) ? 0 : int16_t(std::clamp(scaled, -32768.0, 32767.0));
      std::memcpy(cursor, &value, 2);
      break;
    }
    case kColumnInt:
    case kColumnUnsigned: {
      const int32_t value = textToInt(text);
      std::memcpy(cursor, &value, 4);
      break;
    }
    case kColumnByte:
    case kColumnByteUpper: *cursor = uint8_t(textToInt(text)); break;
    case kColumnHalf:
    case kColumnHalfUpper: {
      const uint16_t value = uint16_t(textToInt(text));
      std::memcpy(cursor, &value, 2);
      break;
    }
    default: break;
  }
  return cursor + bytes;
}

}  // namespace brisk::fw::db
