#include "brisk/flcore/fl_shared_ptr.h"

#include <cxxabi.h>

#include <cstdlib>

namespace brisk::flcore {

std::atomic<bool> sUseNmAllocator{false};

namespace {

// Whether the registry is installed: makes are refused outside the FL manager's lifetime.
std::atomic<bool> sPendingSelfInstalled{false};

// The calling thread's pending makes, innermost first. A make pushes its entry and the new object's
// fl_shared_base constructor, which runs on the same thread before any other base, pops it; makes
// nested in a constructor's arguments or body stack above and below it. No other thread sees the
// stack, so the top entry always belongs to the object being built and makes on different threads
// never wait for each other.
thread_local detail::fl_pending_self* tPendingTop = nullptr;

}  // namespace

void fl_pending_self_reset() { sPendingSelfInstalled.store(true, std::memory_order_release); }

void fl_pending_self_release() { sPendingSelfInstalled.store(false, std::memory_order_release); }

namespace detail {

// fl_make_shared_with keeps the entry on its stack until the object built there takes it
// (adoptPendingSelf) or it settles the entry itself; GCC, inlining this into it, cannot see that and
// warns that the entry's address outlives it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
bool fl_pending_self_push(fl_pending_self* entry) {
  if (!sPendingSelfInstalled.load(std::memory_order_acquire)) {
    fl_report_check("flcore/fl_shared_ptr", __LINE__, "sPendingSelfStack");
    return false;
  }
  entry->below = tPendingTop;
  tPendingTop = entry;
  return true;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

void fl_pending_self_settle(fl_pending_self* entry) {
  // Whatever was built inside the failed construction has settled its own entries already.
  if (tPendingTop == entry) tPendingTop = entry->below;
}

}  // namespace detail

fl_shared_base::fl_shared_base() { adoptPendingSelf(); }

fl_shared_base::fl_shared_base(const fl_shared_base&) : fl_object() { adoptPendingSelf(); }

void fl_shared_base::adoptPendingSelf() {
  // Only a thread inside fl_make_shared has an entry; the top one was pushed for this very object.
  detail::fl_pending_self* entry = tPendingTop;
  if (!entry) {
    fl_report_check("flcore/fl_shared_ptr", __LINE__, "fl_make_shared is building this object");
    return;
  }
  tPendingTop = entry->below;
  entry->taken = true;
  weak_self_ = fl_weak_ptr<fl_object>(entry->holder, static_cast<fl_object*>(this));
}

fl::FLString fl_object::getDefaultText() const { return fl::FLString("object"); }

fl::FLString fl_object::toString() const {
  return fl::FLString("[object " + fl_readable_class_name(getTypeInfo()).text + "]");
}

fl::FLString fl_readable_class_name(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = (status == 0 && demangled) ? demangled : type.name();
  std::free(demangled);
  return fl::FLString("class " + name);
}

}  // namespace brisk::flcore
