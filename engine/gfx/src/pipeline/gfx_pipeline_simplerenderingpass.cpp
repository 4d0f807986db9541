/*
 * Keeps a doubly linked list of draw callbacks, with nodes taken from a pool, and calls them
 * newest first.
 */
#include "zu/gfx/simplerenderingpass.h"

#include "zu/foundation/assert.h"

// Callers have to remove their registrations before the pass is terminated or destroyed.
zuSimpleRenderingPass::~zuSimpleRenderingPass() { zuASSERT(!activeList_); }

bool zuSimpleRenderingPass::terminate() {
  zuASSERT(!activeList_);
  return true;
}

void zuSimpleRenderingPass::addDrawItem(void* subject, zuDrawCallback function) {
  // A null subject or callback, or a pool that yields no node, drops the request silently.
  if (!subject || !function) return;
  zuDrawRegistration* registration = pool_.allocate();
  if (!registration) return;
  registration->subject = subject;
  registration->callback = function;
  registration->next = activeList_;
  registration->previous = nullptr;
  if (activeList_) activeList_->previous = registration;
  activeList_ = registration;
}

void zuSimpleRenderingPass::removeDrawItem(void* subject) {
  if (!subject) return;
  // A subject added twice holds two registrations, and one call unlinks just the newer.
  zuDrawRegistration* curs = activeList_;
  while (curs && curs->subject != subject) curs = curs->next;
  if (!curs) return;
  if (curs->previous) {
    curs->previous->next = curs->next;
  } else {
    (void)zuDEBUG_ASSERT(activeList_ == curs);
    activeList_ = curs->next;
  }
  if (curs->next) curs->next->previous = curs->previous;
  pool_.free(curs);
}

// This pass is drawn through drawRegistrations; calling execute asserts.
void zuSimpleRenderingPass::execute(zuDevice*, zuJobGroup*) { zuASSERT(false); }

void zuSimpleRenderingPass::drawRegistrations(zuDrawContext* argument) {
  for (zuDrawRegistration* r = activeList_; r;) {
    zuDrawRegistration* next = r->next;   // a draw function may remove its own registration
    r->callback(argument, r);
    r = next;
  }
}
