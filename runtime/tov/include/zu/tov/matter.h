#pragma once

// The scene graph as the host sees it. These classes are the engine objects themselves: a
// `tov::Node*` is the engine's node, a `tov::Piece*` its piece. The host holds objects with grab and
// release and never deletes them. Calls that change the scene are made inside behaviour hooks or
// while holding the instance's frame lock.

#include <cstdint>
#include <cstring>
#include <utility>

#include "zu/foundation/api.h"
#include "zu/foundation/assert.h"
#include "zu/tov/memory.h"
#include "zu/tov/tov.h"

namespace tov {

// A key by its text and the text's CRC-32 (0 for an empty text).
struct Key {
  const char* text = nullptr;
  uint32_t crc = 0;

  Key() = default;
  ZU_API Key(const char* text);
  Key(const char* t, uint32_t c) : text(t), crc(c) {}
};

// A cursor into a pack together with the memory block that holds it (one reference).
class PackVar {
public:
  PackVar() = default;
  // Takes over one reference of the block (the caller's).
  PackVar(Memory* block, const void* cursor) : block_(block), cursor_(cursor) {}
  PackVar(const PackVar& o) : block_(o.block_), cursor_(o.cursor_) { tovMemoryGrab(block_); }
  PackVar(PackVar&& o) noexcept : block_(o.block_), cursor_(o.cursor_) {
    o.block_ = nullptr;
    o.cursor_ = nullptr;
  }
  PackVar& operator=(PackVar o) noexcept {
    std::swap(block_, o.block_);
    std::swap(cursor_, o.cursor_);
    return *this;
  }
  ~PackVar() {
    if (block_) tovMemoryRelease(block_);
  }

  Memory* memory() const { return block_; }
  const void* cursor() const { return cursor_; }
  explicit operator bool() const { return cursor_ != nullptr; }

private:
  Memory* block_ = nullptr;
  const void* cursor_ = nullptr;
};

// A text held in one memory block (none for an empty text).
class String {
public:
  String() = default;
  explicit String(const char* text) {
    if (!text || !*text) return;
    const size_t length = std::strlen(text);
    if (tovMemoryAllocate(int32_t(length + 1), &block_) != tovSUCCESS) return;
    void* ptr = nullptr;
    tovMemoryLock(block_, &ptr);
    if (!zuASSERT(ptr)) return;
    std::memcpy(ptr, text, length + 1);
    tovMemoryUnlock(block_);
  }
  String(const String& o) : block_(o.block_) {
    if (block_) tovMemoryGrab(block_);
  }
  String(String&& o) noexcept : block_(o.block_) { o.block_ = nullptr; }
  String& operator=(String o) noexcept {
    std::swap(block_, o.block_);
    return *this;
  }
  ~String() {
    if (block_) tovMemoryRelease(block_);
  }

  const char* c_str() const {
    void* p = nullptr;
    if (block_) tovGetMemoryPointer(block_, &p);
    return p ? static_cast<const char*>(p) : "";
  }
  bool empty() const { return !block_; }
  Memory* memory() const { return block_; }

private:
  Memory* block_ = nullptr;
};

// Four rows of four floats; points are row vectors and the translation is in row 3.
struct alignas(16) Matrix {
  float m[16];
};

// The depth of a dump, passed on to the engine's dump.
enum DumpLevel : int32_t {};

// Kinds a matter can be tested for; a test also accepts derived classes. A kind whose class the
// engine does not have yet tests false.
enum MatterType : int32_t {
  MATTER = 0,
  NODE = 1,
  PIECE = 2,
  USER_BEHAVIOR = 3,
  CAMERA_PIECE = 4,
  POST_EFFECT_PIECE = 5,
  SCENE_RENDERER_PIECE = 6,
  LIGHT_PIECE = 7,
  TRANSFORM_PIECE = 8,
  JOINT_PIECE = 9,
  ANIMATOR = 10,
  ACTOR_PIECE = 11,
  TEXTURE_RESOURCE = 13,
  SPRITE_PIECE = 14,
  SPRITE_RENDERER_PIECE = 15,
  FX_PIECE = 16,
  COLLISION_PIECE = 17,
  RIGID_BODY_PIECE = 18,
  TIMELINE_PLAYER = 19,
  CUT_SCENE_PIECE = 20,
  MESH = 21,
  NO_KIND = -1,
};

class Node;

class Matter {
public:
  Matter() = delete;
  Matter(const Matter&) = delete;
  Matter& operator=(const Matter&) = delete;

  ZU_API void grab();
  ZU_API void release();
  ZU_API const char* typeName();
  // -1 is no kind (false, silently); other values outside the known kinds are logged.
  ZU_API static bool _isKindOf(Matter* matter, MatterType type);
  // The block holding the property's pack value, with one reference for the caller; null when the
  // property has no value.
  ZU_API static Memory* _getPropertyValue(Matter* matter, const Key& key);
  // Writes the property from the pack value under the cursor (null: no value); its success.
  ZU_API static bool _setPropertyValue(Matter* matter, const Key& key, const void* cursor);
  PackVar getPropertyValue(const Key& key) {
    Memory* block = _getPropertyValue(this, key);
    if (!block) return PackVar();
    void* bytes = nullptr;
    tovGetMemoryPointer(block, &bytes);
    return PackVar(block, bytes);
  }
  bool setPropertyValue(const Key& key, const PackVar& value) { return _setPropertyValue(this, key, value.cursor()); }
  // The object described as a pack.
  ZU_API PackVar dump(DumpLevel depth);
  // A pack value holding a reference to this object, the form objects travel in inside packs.
  ZU_API PackVar toPointer();
};

class Piece : public Matter {
public:
  ZU_API const char* name();
  ZU_API Node* owner();
  // The owner's path, ":" and the name.
  ZU_API String path();
  ZU_API void setOwner(Node* owner);
  // Takes the piece out of the scene at once; its memory goes with the last reference.
  ZU_API void destroy();
};

class Node : public Matter {
public:
  // A new node named "node": under the parent, else under the instance's scene root. Held by its
  // parent link only.
  ZU_API static Node* createEmptyNode(Instance* instance, Node* parent);
  ZU_API void destroy();
  ZU_API bool empty();
  ZU_API const char* name();
  ZU_API void setName(const char* name);
  ZU_API bool isActive();
  ZU_API void setActive(bool active);
  ZU_API bool isActiveInHierarchy();
  ZU_API void setParent(Node* parent);
  ZU_API Node* parent();
  ZU_API String path();
  ZU_API Node* getNode(const char* name);
  ZU_API Node* getNodeByPath(const char* path);
  ZU_API Piece* getPiece(const char* name);
  ZU_API Piece* getPieceByPath(const char* path);
  // The first piece whose class, or a base class, has that type name.
  ZU_API Piece* getPieceByTypeName(const char* name);
  ZU_API Piece* _getPieceByTypeImpl(MatterType type);
  // The nearest transform's world matrix from this node up, else the identity.
  ZU_API Matrix worldMatrix();
};

// Links for walking the tree in host code.
class _NodePieceLinker {
public:
  _NodePieceLinker() = default;
  _NodePieceLinker(const _NodePieceLinker&) = default;
  _NodePieceLinker& operator=(const _NodePieceLinker&) { return *this; }
  _NodePieceLinker& operator=(_NodePieceLinker&&) { return *this; }

  ZU_API static Node* child(Node* node);
  ZU_API static Node* next(Node* node);
  ZU_API static Piece* piece(Node* node);
  ZU_API static Node* parent(Node* node);
  ZU_API static Piece* next(Piece* piece);
};

// A node's place: a local matrix relative to the nearest transform above and a world matrix
// (world = local × parent world).
class Transform : public Piece {
public:
#ifndef TOV_RODUVA
  // A new transform named "transform" with identity matrices, held by the owner.
  ZU_API static Transform* createTransform(Node* owner);
#endif
  ZU_API const Matrix& localMatrix();
  ZU_API const Matrix& worldMatrix();
  // The world matrix follows from the transform above.
  ZU_API void setLocalMatrix(const Matrix& m);
  // The local matrix follows from the transform above.
  ZU_API void setWorldMatrix(const Matrix& m);
};

}  // namespace tov
