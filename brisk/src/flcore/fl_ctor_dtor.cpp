/*
 * Holds one process-wide table of construct and destruct functions and runs either column from
 * first to last. Running leaves the table unchanged, so both passes can be repeated.
 */
#include "brisk/src/flcore/fl_ctor_dtor.h"

#include "brisk/flcore/fl_shared_ptr.h"

namespace brisk::flcore {

void fl_ctor_dtor_list::add(fl_ctor_dtor_fn construct, fl_ctor_dtor_fn destruct) {
  // A full table drops the whole pair, so neither function will run.
  if (count_ >= CTOR_DTOR_LIST_MAX) {
    fl_report_check("flcore/fl_ctor_dtor", __LINE__, "sCtorDtorListEnd < sCtorDtorListBegin + CTOR_DTOR_LIST_MAX");
    return;
  }
  entries_[count_++] = {construct, destruct};
}

void fl_ctor_dtor_list::runConstruct() const {
  // Either half of a pair may be null and is then skipped.
  for (std::size_t i = 0; i < count_; ++i)
    if (entries_[i].construct) entries_[i].construct();
}

// Registration order, not reversed.
void fl_ctor_dtor_list::runDestruct() const {
  for (std::size_t i = 0; i < count_; ++i)
    if (entries_[i].destruct) entries_[i].destruct();
}

namespace {

// Reached from other modules' static initializers, so built on first use.
fl_ctor_dtor_list& processList() {
  static fl_ctor_dtor_list list;
  return list;
}

}  // namespace

void fl_ctor_dtor_add(fl_ctor_dtor_fn construct, fl_ctor_dtor_fn destruct) { processList().add(construct, destruct); }
void fl_ctor_dtor_run_construct() { processList().runConstruct(); }
void fl_ctor_dtor_run_destruct() { processList().runDestruct(); }

}  // namespace brisk::flcore
