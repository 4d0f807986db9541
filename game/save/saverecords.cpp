#include "save/saverecords.h"

#include <cstdio>

#include "brisk/fw/db/database.h"

namespace brisk::game {
namespace {

using fw::db::Database;

void idKey(char (&key)[64], int index) { std::snprintf(key, sizeof key, "id_%d", index); }

}  // namespace

void DocumentRecord::writeValues() {
  if (Database* database = Database::instance()) database->setString(Database::kSlotArea, "adv", text_);
}

void DocumentRecord::readValues() {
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
