// The platform functions over the save database: named values live in the game's area.
#include "brisk/fw/db/database.h"
#include "brisk/fw/platform/tov/platformapi.h"

namespace brisk::fw {
namespace {

using db::Database;
constexpr int kArea = Database::kSlotArea;

}  // namespace

// Without a database there is nothing to queue and the result is -1; the other request functions
// here answer the same way.
int systemDataLoad(int n) {
  Database* database = Database::instance();
  return database ? database->requestLoad(kArea, n) : -1;
}

// Saves with a default-constructed ThumbnailInfo, so both kinds of save go through one path.
int systemDataSave(int n) { return systemDataSaveWithThumbnail(n, db::ThumbnailInfo{}); }

int systemDataSaveWithThumbnail(int n, const db::ThumbnailInfo& thumbnail) {
  Database* database = Database::instance();
  return database ? database->requestSave(kArea, n, thumbnail) : -1;
}

// A missing database counts as not busy, so a caller that waits for idle does not wait forever.
bool systemDataIsBusy() {
  Database* database = Database::instance();
  return database && database->isBusy();
}

// The value is dropped silently when there is no database; setting a string behaves alike.
void systemDataSetInteger(const std::string& name, int64_t value) {
  if (Database* database = Database::instance()) database->setInteger(kArea, name, value);
}

// The default also covers a missing database, so the caller can't tell that case from a name
// without a value.
int64_t systemDataGetInteger(const std::string& name, int64_t defaultValue) {
  Database* database = Database::instance();
  return database ? database->getInteger(kArea, name, defaultValue) : defaultValue;
}

void systemDataSetString(const std::string& name, const std::string& text) {
  if (Database* database = Database::instance()) database->setString(kArea, name, text);
}

// With no database, out is left as the caller had it, so give it a sensible value first.
void systemDataGetString(const std::string& name, std::string& out) {
  if (Database* database = Database::instance()) database->getString(kArea, name, out);
}

int systemDataRequest2() {
  Database* database = Database::instance();
  return database ? database->requestThumbnailScan() : -1;
}

int systemDataRequest3() {
  Database* database = Database::instance();
  return database ? database->requestThumbnailRelease() : -1;
}

int systemDataLoadThumbnail(int slot) {
  Database* database = Database::instance();
  return database ? database->requestThumbnailLoad(slot) : -1;
}

int systemDataFreeThumbnail(int slot) {
  Database* database = Database::instance();
  return database ? database->requestThumbnailPixelsRelease(slot) : -1;
}

// The pointers lead into the database's own record array, in index order from 0, and nothing is
// copied. They must not be used after the database or that array is gone. Without a database the
// list is empty.
std::vector<const db::ThumbnailInfo*> systemDataGetSlots() {
  std::vector<const db::ThumbnailInfo*> slots;
  if (Database* database = Database::instance()) {
    const db::ThumbnailInfo* records = database->thumbnails();
    for (int i = 0; i < database->thumbnailCount(); ++i) slots.push_back(records + i);
  }
  return slots;
}

// An empty path means that no database exists.
std::string systemDataGetUserFilePath() {
  Database* database = Database::instance();
  return database ? database->containerPath() : std::string();
}

}  // namespace brisk::fw
