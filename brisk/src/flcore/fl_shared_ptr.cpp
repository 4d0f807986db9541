#include "brisk/flcore/fl_shared_ptr.h"

#include <cxxabi.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>

namespace brisk::flcore {

std::atomic<bool> sUseNmAllocator{false};

namespace {

using PendingStack = std::deque<detail::fl_pending_self*>;

// The registry lock is held by a make from its push until the new object's fl_shared_base
// constructor has taken its entry, so the top entry always belongs to the object being built.
std::recursive_mutex& pendingSelfMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

// The installed stack (null while none is). Guarded by the registry lock.
std::unique_ptr<PendingStack>& pendingSelfStack() {
  static std::unique_ptr<PendingStack> stack;
  return stack;
}

// Pushes this thread made whose objects have not taken their entry yet (each holds one lock level).
thread_local int tPushesHeld = 0;

}  // namespace

void fl_pending_self_reset() {
  std::lock_guard<std::recursive_mutex> lock(pendingSelfMutex());
  pendingSelfStack() = std::make_unique<PendingStack>();
}

void fl_pending_self_release() {
  std::lock_guard<std::recursive_mutex> lock(pendingSelfMutex());
  pendingSelfStack().reset();
}

namespace detail {

bool fl_pending_self_push(fl_pending_self* entry) {
  pendingSelfMutex().lock();
  if (!pendingSelfStack()) {
    pendingSelfMutex().unlock();
    fl_report_check("flcore/fl_shared_ptr", __LINE__, "sPendingSelfStack");
    return false;
  }
  pendingSelfStack()->push_back(entry);
  ++tPushesHeld;
  return true;
}

void fl_pending_self_settle(fl_pending_self* entry) {
  std::lock_guard<std::recursive_mutex> lock(pendingSelfMutex());
  PendingStack* stack = pendingSelfStack().get();
  if (stack && !stack->empty() && stack->back() == entry) {
    // The push's lock level is still held by this thread, so the top entry is this one.
    stack->pop_back();
    --tPushesHeld;
    pendingSelfMutex().unlock();
  }
}

}  // namespace detail

fl_shared_base::fl_shared_base() { adoptPendingSelf(); }

fl_shared_base::fl_shared_base(const fl_shared_base&) : fl_object() { adoptPendingSelf(); }

void fl_shared_base::adoptPendingSelf() {
  // Only a thread inside fl_make_shared holds a push; it holds the registry lock, so the top entry
  // is the one pushed for this very object.
  if (tPushesHeld == 0) {
    fl_report_check("flcore/fl_shared_ptr", __LINE__, "fl_make_shared is building this object");
    return;
  }
  detail::fl_pending_self* entry = pendingSelfStack()->back();
  pendingSelfStack()->pop_back();
  --tPushesHeld;
  pendingSelfMutex().unlock();  // the level the make took with its push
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
