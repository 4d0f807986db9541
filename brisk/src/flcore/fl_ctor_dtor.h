#pragma once

#include <cstddef>

// The ctor/dtor list: modules register, from their static initializers, a function that builds their
// static state and one that releases it. The FL manager runs every construct function when it is
// built and every destruct function when it is torn down, both in registration order, so the runtime
// can be created and disposed repeatedly in one process.

namespace brisk::flcore {

using fl_ctor_dtor_fn = void (*)();

struct fl_ctor_dtor_entry {
  fl_ctor_dtor_fn construct = nullptr;
  fl_ctor_dtor_fn destruct = nullptr;
};

inline constexpr std::size_t CTOR_DTOR_LIST_MAX = 1024;

// A fixed list of entries; an addition to a full list is reported and writes nothing.
class fl_ctor_dtor_list {
public:
  void add(fl_ctor_dtor_fn construct, fl_ctor_dtor_fn destruct);
  void runConstruct() const;
  void runDestruct() const;
  std::size_t size() const { return count_; }

private:
  fl_ctor_dtor_entry entries_[CTOR_DTOR_LIST_MAX];
  std::size_t count_ = 0;
};

// The process-wide list.
void fl_ctor_dtor_add(fl_ctor_dtor_fn construct, fl_ctor_dtor_fn destruct);
void fl_ctor_dtor_run_construct();
void fl_ctor_dtor_run_destruct();

// Registers an entry from a static initializer.
struct fl_ctor_dtor_registration {
  fl_ctor_dtor_registration(fl_ctor_dtor_fn construct, fl_ctor_dtor_fn destruct) {
    fl_ctor_dtor_add(construct, destruct);
  }
};

}  // namespace brisk::flcore
