#include "brisk/fw/client/configreader.h"

#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "brisk/common/filearchiver.h"
#include "brisk/fw/client/clientallocator.h"
#include "brisk/fw/client/clientfile.h"
#include "brisk/fw/util/md5.h"

namespace brisk::fw::client {
namespace {

bool isBlank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
bool isNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.';
}

uint8_t firstDigestByte(std::string_view text) {
  util::Md5 md5;
  md5.update(text.data(), int32_t(text.size()));
  uint8_t digest[16];
  md5.final(digest);
  return digest[0];
}

template <typename Node>
ConfigBucket<Node>& bucketOf(ConfigBucket<Node>* buckets, int count, std::string_view text) {
  return buckets[firstDigestByte(text) & (count - 1)];
}

template <typename Node>
void append(ConfigBucket<Node>& bucket, Node* node) {
  node->next = nullptr;
  node->previous = bucket.last;
  if (bucket.last) {
    bucket.last->next = node;
  } else {
    bucket.first = node;
  }
  bucket.last = node;
  ++bucket.count;
}

template <typename Node>
void unlink(ConfigBucket<Node>& bucket, Node* node) {
  if (node->previous) {
    node->previous->next = node->next;
  } else {
    bucket.first = static_cast<Node*>(node->next);
  }
  if (node->next) {
    node->next->previous = node->previous;
  } else {
    bucket.last = static_cast<Node*>(node->previous);
  }
  node->next = node->previous = nullptr;
  --bucket.count;
}

// Visits every node, bucket by bucket from head to tail; the visit may unlink the node.
template <typename Bucket, typename Visit>
void forEach(Bucket* buckets, int count, Visit visit) {
  using Node = std::remove_pointer_t<decltype(buckets->first)>;
  for (int b = 0; b < count; ++b)
    for (Node* node = buckets[b].first; node;) {
      Node* next = static_cast<Node*>(node->next);
      visit(buckets[b], node);
      node = next;
    }
}

class Builder {
public:
  explicit Builder(ConfigTree* tree) : tree_(tree), alloc_(*tree->memory) {}

  char* copyText(std::string_view text) {
    auto* copy = static_cast<char*>(alloc_.allocate(text.size() + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
  }

  template <typename Node>
  Node* make() {
    void* block = alloc_.allocate(sizeof(Node));
    return block ? new (block) Node{} : nullptr;
  }

  void destroy(ConfigDetailString* value) {
    alloc_.release(value->text);
    alloc_.release(value);
  }
  void destroy(ConfigDetail* entry) {
    forEach(entry->values, ConfigDetail::kBuckets, [this](auto& bucket, ConfigDetailString* value) {
      unlink(bucket, value);
      destroy(value);
    });
    alloc_.release(entry->key);
    alloc_.release(entry);
  }
  void destroy(ConfigElement* section) {
    forEach(section->entries, ConfigElement::kBuckets, [this](auto& bucket, ConfigDetail* entry) {
      unlink(bucket, entry);
      destroy(entry);
    });
    alloc_.release(section);
  }

  ConfigDetailString* makeValue(std::string_view text) {
    auto* value = make<ConfigDetailString>();
    if (!value) return nullptr;
    value->text = copyText(text);
    if (!value->text) {
      alloc_.release(value);
      return nullptr;
    }
    value->flags = isAddressForm(value->text) ? ConfigDetailString::kAddressForm : 0;
    return value;
  }
  static void addValue(ConfigDetail* entry, ConfigDetailString* value) {
    ConfigBucket<ConfigDetailString>& bucket = (value->flags & ConfigDetailString::kAddressForm)
                                                   ? entry->values[0]
                                                   : bucketOf(entry->values, ConfigDetail::kBuckets, value->text);
    append(bucket, value);
  }

  ConfigDetail* makeEntry(std::string_view key) {
    auto* entry = make<ConfigDetail>();
    if (!entry) return nullptr;
    entry->key = copyText(key);
    if (!entry->key) {
      alloc_.release(entry);
      return nullptr;
    }
    return entry;
  }
  // Adds the entry, replacing one with the same key.
  static void putEntry(ConfigElement* section, ConfigDetail* entry, Builder& builder) {
    auto& bucket = bucketOf(section->entries, ConfigElement::kBuckets, entry->key);
    for (ConfigDetail* old = bucket.first; old; old = static_cast<ConfigDetail*>(old->next)) {
      if (std::strcmp(old->key, entry->key) != 0) continue;
      unlink(bucket, old);
      builder.destroy(old);
      break;
    }
    append(bucket, entry);
  }
  ConfigDetail* copyEntry(const ConfigDetail* from) {
    ConfigDetail* entry = makeEntry(from->key);
    if (!entry) return nullptr;
    forEach(from->values, ConfigDetail::kBuckets, [&](auto&, ConfigDetailString* value) {
      if (ConfigDetailString* copy = makeValue(value->text)) {
        copy->flags = value->flags;
        addValue(entry, copy);
      }
    });
    return entry;
  }

  ConfigElement* makeSection(std::string_view name) {
    auto* section = make<ConfigElement>();
    if (!section) return nullptr;
    std::memcpy(section->name, name.data(), name.size());
    section->name[name.size()] = '\0';
    return section;
  }
  ConfigBucket<ConfigElement>& sectionBucket(const char* name) {
    return bucketOf(tree_->sections, ConfigTree::kBuckets, name);
  }

  ConfigTree* tree_;
  const ClientMemory& alloc_;
};

struct CopyRequest {
  std::string child, parent;
};

bool unescapedAt(std::string_view line, size_t i) {
  return i == 0 || (line[i - 1] != '\\' && static_cast<unsigned char>(line[i - 1]) < 0x80);
}

size_t findUnescaped(std::string_view line, char wanted, size_t from = 0) {
  for (size_t i = from; i < line.size(); ++i)
    if (line[i] == wanted && unescapedAt(line, i)) return i;
  return std::string_view::npos;
}

void parseEntryLine(Builder& builder, std::string_view line) {
  if (!line.empty() && line[0] == '#') return;
  ConfigTree* tree = builder.tree_;
  ConfigElement* section = findConfigElement(tree, tree->current);
  if (!section) {
    section = builder.makeSection(tree->current);
    if (!section) return;
    append(builder.sectionBucket(section->name), section);
  }
  size_t start = 0;
  while (start < line.size() && isBlank(line[start])) ++start;
  if (start == line.size() || line[start] == '#') return;
  std::string cleaned;
  for (size_t i = start; i < line.size(); ++i) {
    if (line[i] == '\\') {
      if (++i < line.size()) cleaned += line[i];  // the next byte as it is; a last '\' goes
      continue;
    }
    if (isBlank(line[i])) continue;
    cleaned += line[i];
  }
  const size_t colon = cleaned.find(':');
  ConfigDetail* entry = builder.makeEntry(std::string_view(cleaned).substr(0, colon));
  if (!entry) return;
  if (colon != std::string::npos) {
    std::string_view values = std::string_view(cleaned).substr(colon + 1);
    const size_t hash = values.find('#');
    values = values.substr(0, hash);
    for (size_t from = 0;;) {
      const size_t comma = values.find(',', from);
      ConfigDetailString* value = builder.makeValue(values.substr(from, comma - from));
      if (!value) {
        builder.destroy(entry);  // out of memory: the line is dropped
        return;
      }
      Builder::addValue(entry, value);
      if (comma == std::string_view::npos) break;
      from = comma + 1;
    }
  }
  Builder::putEntry(section, entry, builder);
}

void recordCopyRequest(std::string_view line, size_t first, std::vector<CopyRequest>& requests) {
  size_t i = first;
  std::string child, parent;
  while (i < line.size() && line[i] != ':' && !isBlank(line[i])) child += line[i++];
  while (i < line.size() && (line[i] == ':' || isBlank(line[i]))) ++i;
  while (i < line.size() && !isBlank(line[i]) && line[i] != '{' && line[i] != '}') parent += line[i++];
  child.resize(std::min<size_t>(child.size(), 128));
  parent.resize(std::min<size_t>(parent.size(), 128));
  requests.push_back({std::move(child), std::move(parent)});
}

void applyCopyRequest(Builder& builder, const CopyRequest& request) {
  ConfigTree* tree = builder.tree_;
  const ConfigElement* parent = findConfigElement(tree, request.parent.c_str());
  if (!parent || request.child.size() >= size_t(ConfigElement::kNameCapacity)) return;
  ConfigElement* merged = builder.makeSection(request.child);
  if (!merged) return;
  auto copyInto = [&](const ConfigElement* from) {
    forEach(from->entries, ConfigElement::kBuckets, [&](auto&, ConfigDetail* entry) {
      if (ConfigDetail* copy = builder.copyEntry(entry)) Builder::putEntry(merged, copy, builder);
    });
  };
  copyInto(parent);
  ConfigElement* child = findConfigElement(tree, request.child.c_str());
  if (child) {
    copyInto(child);
    unlink(builder.sectionBucket(child->name), child);
    builder.destroy(child);
  }
  append(builder.sectionBucket(merged->name), merged);
}

void parse(ConfigTree* tree, char* text, size_t length) {
  Builder builder(tree);
  // Carriage returns go first.
  size_t kept = 0;
  for (size_t i = 0; i < length; ++i)
    if (text[i] != '\r') text[kept++] = text[i];
  length = kept;
  std::vector<CopyRequest> requests;
  bool inside = false;
  size_t at = 0;
  for (;;) {
    const void* feed = std::memchr(text + at, '\n', length - at);
    if (!feed) break;  // a last line without a line feed is not read
    const size_t end = size_t(static_cast<const char*>(feed) - text);
    std::string_view line(text + at, end - at);
    at = end + 1;
    if (inside) {
      const size_t brace = findUnescaped(line, '}');
      if (brace == std::string_view::npos) {
        parseEntryLine(builder, line);
      } else {
        parseEntryLine(builder, line.substr(0, brace));
        inside = false;
      }
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    size_t first = 0;
    while (first < line.size() && !isNameChar(line[first])) ++first;
    if (first == line.size()) {
      if (findUnescaped(line, '}') != std::string_view::npos) return;  // stops; requests dropped
      continue;
    }
    if (findUnescaped(line, '{', first) == std::string_view::npos) continue;
    if (line.find(':', first + 1) != std::string_view::npos) recordCopyRequest(line, first, requests);
    size_t run = first;
    while (run < line.size() && isNameChar(line[run])) ++run;
    if (run - first >= size_t(ConfigElement::kNameCapacity)) return;
    std::memcpy(tree->current, line.data() + first, run - first);
    tree->current[run - first] = '\0';
    inside = true;
  }
  for (const CopyRequest& request : requests) applyCopyRequest(builder, request);
}

ConfigTree* newTree(const ClientMemory& memory) {
  void* block = memory.allocate(sizeof(ConfigTree));
  if (!block) return nullptr;
  auto* tree = new (block) ConfigTree{};
  tree->memory = &memory;
  return tree;
}

// Reads one address-form text: its number and mask.
void readAddress(const char* text, uint32_t& number, uint32_t& mask) {
  number = 0;
  uint32_t group = 0;
  const char* p = text;
  for (; *p && *p != '/'; ++p) {
    if (*p == '.') {
      number = (number << 8) + group;
      group = 0;
    } else if (*p >= '0' && *p <= '9') {
      group = group * 10u + uint32_t(*p - '0');
    }
  }
  number = (number << 8) + group;
  mask = 0xFFFFFFFFu;
  if (*p == '/') {
    uint32_t prefix = 0;
    for (++p; *p >= '0' && *p <= '9'; ++p) prefix = std::min<uint32_t>(prefix * 10u + uint32_t(*p - '0'), 33);
    prefix = std::min<uint32_t>(prefix, 32);
    mask = prefix == 0 ? 0 : 0xFFFFFFFFu << (32 - prefix);
  }
}

}  // namespace

bool isAddressForm(const char* text) {
  int dots = 0;
  for (const char* p = text; *p; ++p) {
    if (*p == '.') {
      ++dots;
    } else if (!(*p >= '0' && *p <= '9') && *p != '/') {
      return false;
    }
  }
  return dots == 3;
}

bool configValuesEqual(const ConfigDetailString& a, const ConfigDetailString& b) {
  if (!a.text || !b.text) return !a.text && !b.text;
  if ((a.flags & b.flags & ConfigDetailString::kAddressForm) != 0) {
    uint32_t na, ma, nb, mb;
    readAddress(a.text, na, ma);
    readAddress(b.text, nb, mb);
    const uint32_t mask = ma & mb;
    return (na & mask) == (nb & mask);
  }
  return std::strcmp(a.text, b.text) == 0;
}

ConfigTree* createConfigFile(const char* text, int64_t length, const ClientMemory& memory) {
  if (length < 0) return nullptr;
  auto* copy = static_cast<char*>(memory.allocate(size_t(std::max<int64_t>(length, 1))));
  if (!copy) return nullptr;
  std::memcpy(copy, text, size_t(length));
  ConfigTree* tree = newTree(memory);
  if (tree) parse(tree, copy, size_t(length));
  memory.release(copy);
  return tree;
}

ConfigTree* loadConfigFile(const char* path) {
  int64_t size = 0;
  char* text = readWholeFile(path, &size);
  if (!text) return nullptr;
  ConfigTree* tree = newTree(clientPoolMemory());
  if (tree) parse(tree, text, size_t(size));
  clientFree(text);
  return tree;
}

ConfigElement* findConfigElement(const ConfigTree* tree, const char* name) {
  if (!tree || !name) return nullptr;
  const std::string_view cut = std::string_view(name).substr(0, ConfigElement::kNameCapacity - 1);
  const auto& bucket = tree->sections[firstDigestByte(cut) & (ConfigTree::kBuckets - 1)];
  for (ConfigElement* section = bucket.first; section; section = static_cast<ConfigElement*>(section->next))
    if (cut == section->name) return section;
  return nullptr;
}

ConfigDetail* findConfigDetail(const ConfigElement* section, const char* key) {
  if (!section || !key) return nullptr;
  const auto& bucket = section->entries[firstDigestByte(key) & (ConfigElement::kBuckets - 1)];
  for (ConfigDetail* entry = bucket.first; entry; entry = static_cast<ConfigDetail*>(entry->next))
    if (std::strcmp(entry->key, key) == 0) return entry;
  return nullptr;
}

const char* firstConfigValue(const ConfigDetail* entry) {
  if (!entry) return nullptr;
  for (const auto& bucket : entry->values)
    for (ConfigDetailString* value = bucket.first; value; value = static_cast<ConfigDetailString*>(value->next))
      if (value->text) return value->text;
  return nullptr;
}

const char* findConfigValue(const ConfigTree* tree, const char* section, const char* key) {
  const char* value = firstConfigValue(findConfigDetail(findConfigElement(tree, section), key));
  return value ? value : "";
}

void clearConfigTree(ConfigTree* tree) {
  if (!tree) return;
  Builder builder(tree);
  forEach(tree->sections, ConfigTree::kBuckets, [&](auto& bucket, ConfigElement* section) {
    unlink(bucket, section);
    builder.destroy(section);
  });
}

void releaseConfigFile(ConfigTree* tree) {
  if (!tree) return;
  clearConfigTree(tree);
  tree->memory->release(tree);
}

int extractArchiveFile(const char* archivePath, const char* folder) {
  common::FileArchiver archiver;
  const int result = archiver.unpack(archivePath, folder, clientFileMode());
  return result < 0 ? toClientErrorCode(result) : 0;
}

int toClientErrorCode(int code) { return code <= -1 && code >= -10 ? code - 47 : code; }

}  // namespace brisk::fw::client
