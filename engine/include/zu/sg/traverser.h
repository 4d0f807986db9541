#pragma once

// Walks the descendants of a node depth first (pre-order, children in list order), without recursion
// and without allocation for trees whose pending-sibling depth stays within 32; deeper trees spill the
// sibling stack to the engine allocator instead of overflowing it. The tree must not change during the
// walk (no references are held).

#include "zu/foundation/array.h"
#include "zu/sg/node.h"

namespace zu::sg {

class zuTraverser {
public:
  explicit zuTraverser(zuNode* start) : start_(start), pending_(start ? start->firstChild() : nullptr) {}

  zuNode* next() {
    zuNode* n = pending_;
    if (n) {
      pending_ = nullptr;
    } else {
      if (stack_.empty()) return nullptr;
      n = stack_.back();
      stack_.pop_back();
    }
    if (zuNode* sibling = n->nextSibling()) stack_.push_back(sibling);
    pending_ = n->firstChild();
    return n;
  }

  template <class T>
  T* nextPiece() {
    const zuMatter::TypeInfo* info = T::getTypeInfoStatic();
    for (;;) {
      while (pieceCursor_) {
        zuPiece* q = pieceCursor_;
        pieceCursor_ = q->next();
        if (zuIsKindOf(q, info)) return static_cast<T*>(q);
      }
      zuNode* n = next();
      if (!n) return nullptr;
      pieceCursor_ = n->firstPiece();
    }
  }

  // Leaves out the descendants of the node returned last (or of the node of the piece returned last).
  void skipChildren() { pending_ = nullptr; }
  zuNode* start() const { return start_; }
  // Pending siblings in use (beyond 32 they live in an engine block).
  int32_t stackDepth() const { return int32_t(stack_.size()); }

private:
  zuNode* start_;
  zuNode* pending_;
  zuArray<zuNode*, 32> stack_;
  zuPiece* pieceCursor_ = nullptr;
};

}  // namespace zu::sg
