#include "brisk/fw/frame/application/flsystemdata.h"

#include "brisk/fw/db/database.h"
#include "brisk/fw/db/databaseobject.h"
#include "brisk/fw/frame/mainframe.h"

namespace brisk::fw::frame {
namespace {

using db::Database;

// The system area's own save context.
constexpr int kArea = Database::kSystemArea;
constexpr int kContext = -1;

Database* openDatabase() {
  Database* database = Database::instance();
  return database && !database->containerPath().empty() ? database : nullptr;
}

}  // namespace

int FlSystemData::save() {
  if (operation_ == kLoad) return -1;
  Database* database = openDatabase();
  if (!database) {
    operation_ = kNone;
    step_ = 0;
    return -1;
  }
  operation_ = kSave;
  if (step_ == 0) {
    database->setString(kArea, kName, text_);
    // A full request queue is asked again next frame: the save is not dropped.
    if (database->requestSave(kArea, kContext, db::ThumbnailInfo{}) < 0) return 0;
    step_ = 2;
    return 0;
  }
  operation_ = kNone;
  step_ = 0;
  return 1;
}

int FlSystemData::load() {
  if (operation_ == kSave) return -1;
  Database* database = openDatabase();
  if (!database) {
    operation_ = kNone;
    step_ = 0;
    return -1;
  }
  operation_ = kLoad;
  switch (step_) {
    case 0:
      if (database->requestLoad(kArea, kContext) < 0) return 0;
      step_ = 1;
      return 0;
    case 1:
      if (database->isBusy()) return 0;
      step_ = 2;
      [[fallthrough]];
    case 2:
      database->getString(kArea, kName, text_);
      step_ = 3;
      return 0;
    default:
      operation_ = kNone;
      step_ = 0;
      return 1;
  }
}

void FlSystemData::step() {
  int r = 0;
  if (operation_ == kSave)
    r = save();
  else if (operation_ == kLoad)
    r = load();
  if (r > 0) complete();
}

void FlSystemData::complete() {
  std::function<void()> completion = std::move(completion_);
  completion_ = nullptr;
  if (completion) completion();
}

bool flSystemLoadFinished(MainFrame& frame) {
  const FlSystemData* data = frame.services().flStore->systemData();
  return !data || !data->loading();
}

}  // namespace brisk::fw::frame
