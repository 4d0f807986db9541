#pragma once

#include <cstddef>
#include <cstdint>

#include "brisk/fw/client/clientallocator.h"

namespace brisk::fw::client {

// The sectioned text format:
//   name {                 a section; "child : parent {" also copies the entries of parent
//     key: value, value    blanks are removed, '\' makes the next byte literal, '#' starts a comment
//   }
// Every collection is an array of bucket lists keyed by the first bytes of the MD5 of the name, key
// or value text; lookups compare bytes exactly.
struct ConfigListNode {
  ConfigListNode* next;
  ConfigListNode* previous;
};

template <typename Node>
struct ConfigBucket {
  Node* first;
  Node* last;
  int count;
};

struct ConfigDetailString : ConfigListNode {
  static constexpr uint32_t kAddressForm = 1;  // digits, '.' and '/' only, with exactly three '.'
  uint32_t flags;
  char* text;
};

struct ConfigDetail : ConfigListNode {
  static constexpr int kBuckets = 8;
  char* key;
  ConfigBucket<ConfigDetailString> values[kBuckets];
};

struct ConfigElement : ConfigListNode {
  static constexpr int kBuckets = 8;
  static constexpr int kNameCapacity = 128;  // at most 127 characters
  char name[kNameCapacity];
  ConfigBucket<ConfigDetail> entries[kBuckets];
};

struct ConfigTree {
  static constexpr int kBuckets = 64;
  static constexpr int kCurrentCapacity = 129;
  ConfigBucket<ConfigElement> sections[kBuckets];
  char current[kCurrentCapacity];
  const ClientMemory* memory;  // where every node and text of the tree lives
};

// Parses a copy of `length` bytes of text (no terminator needed); null when the memory for the copy
// or the tree is missing. A line the memory cannot hold is dropped and the parse goes on.
// The hi-score service's trees pass heapMemory().
ConfigTree* createConfigFile(const char* text, int64_t length, const ClientMemory& memory = clientPoolMemory());
// Reads the file through the client file functions and parses it (client pool); null when it cannot
// be read, is empty, or the pool cannot hold it.
ConfigTree* loadConfigFile(const char* path);
// The first value of the key in the section (bucket order), or "" (never null).
const char* findConfigValue(const ConfigTree* tree, const char* section, const char* key);
ConfigElement* findConfigElement(const ConfigTree* tree, const char* name);
ConfigDetail* findConfigDetail(const ConfigElement* section, const char* key);
const char* firstConfigValue(const ConfigDetail* entry);
// Destroys every section; the tree block itself stays.
void clearConfigTree(ConfigTree* tree);
void releaseConfigFile(ConfigTree* tree);
// Value equality: address-form values compare as networks ("10.1.2.3" equals "10.1.0.0/16"),
// other values byte for byte; a value without text equals only another one.
bool configValuesEqual(const ConfigDetailString& a, const ConfigDetailString& b);
bool isAddressForm(const char* text);

// Unpacks an archive file into a folder: 0, or the archiver's code moved to -48 .. -57.
int extractArchiveFile(const char* archivePath, const char* folder);
int toClientErrorCode(int code);

}  // namespace brisk::fw::client
