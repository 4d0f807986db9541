/*
 * Fills a dialog request that carries a message id instead of text, then moves its ownership into
 * the queue, so nothing may touch it after the push.
 */
#include "game/menus/systemmessage.h"

#include <memory>

#include "brisk/fw/frame/application/systemdialogqueue.h"

namespace brisk::game {

void showSystemMessage(const char* id) {
  fw::frame::SystemDialogQueue* queue = fw::frame::systemDialogQueue();
  if (queue == nullptr) return;
  auto request = std::make_unique<fw::frame::DialogRequest>();
  request->kind = 1;
  request->form = fw::frame::DialogRequest::kMessageId;
  request->id = nutmeg::NmQID(id);
  queue->push(std::move(request));
}

}  // namespace brisk::game
