/*
 * Keeps a text and a set of names in the database's slot area. The text may be a document still
 * being made on another thread: queueSystemDocumentSave queues the job and launches the work,
 * start holds the job back until the result is there, and writeValues then stores it.
 */
#include "game/save/saverecords.h"

#include <chrono>
#include <cstdio>
#include <system_error>

#include "brisk/fw/db/database.h"
#include "game/save/savedocument.h"

namespace brisk::game {
namespace {

using fw::db::Database;

void idKey(char (&key)[64], int index) { std::snprintf(key, sizeof key, "id_%d", index); }

}  // namespace

bool DocumentRecord::queueSystemDocumentSave(SaveJobList& list, int slot, AdvValueStore values) {
  // Queued first: a busy record refuses here, before its pending_ could be replaced.
  if (!queueSave(list, slot)) return false;
  try {
    // The values are freed on that thread too (a store of many read lines takes a while).
    pending_ = std::async(std::launch::async, [values = std::move(values)]() mutable {
      const AdvValueStore own = std::move(values);
      return makeSystemDataDocument(own);
    });
  } catch (const std::system_error&) {
    // No thread to be had: the frame makes it.
    text_ = makeSystemDataDocument(values);
  }
  return true;
}

bool DocumentRecord::start() {
  if (pending_.valid()) {
    if (pending_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
    // get empties the future, so a later start finds it invalid and goes straight on with text_.
    text_ = pending_.get();
  }
  return DatabaseJob::start();
}

void DocumentRecord::writeValues() {
  if (Database* database = Database::instance()) database->setString(Database::kSlotArea, "adv", text_);
}

void DocumentRecord::readValues() {
  // readString leaves its target alone when the name is absent, so the old text has to go first.
  text_.clear();
  readString("adv", text_);
}

void IdSetRecord::writeValues() {
  Database* database = Database::instance();
  if (!database) return;
  database->setInteger(Database::kSlotArea, "count", int64_t(ids_.size()));
  int index = 0;
  char key[64];
  for (const std::string& id : ids_) {
    idKey(key, index++);
    database->setString(Database::kSlotArea, key, id);
  }
}

void IdSetRecord::readValues() {
  ids_.clear();
  const int count = int(readInteger("count", 0));
  std::string id;
  char key[64];
  for (int i = 0; i < count; ++i) {
    idKey(key, i);
    readString(key, id);
    ids_.insert(id);
  }
}

}  // namespace brisk::game
