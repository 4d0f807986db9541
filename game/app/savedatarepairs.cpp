/*
 * Drains the database's list of repairs into the error log and asks for at most one dialog,
 * however many repairs lost something. The logging does not depend on the caller's told flag, so
 * repairs found by later calls are still recorded after the dialog has been requested.
 */
#include "game/app/savedatarepairs.h"

#include <cstdio>
#include <string>
#include <vector>

#include "game/app/savejob.h"
#include "brisk/fw/db/database.h"
#include "brisk/fw/frame/logoutput.h"
#include "game/menus/systemmessage.h"

namespace brisk::game {
namespace {

// "save slot 3 (save00013.dat)" for a play slot's entry, else the entry's name.
std::string describeEntry(const std::string& name) {
  int number = -1;
  char end = 0;
  // The trailing %c catches text after ".dat": "save00013.dat2" yields two conversions instead of
  // one and keeps its plain name.
  if (std::sscanf(name.c_str(), "save%5d.dat%c", &number, &end) == 1 &&
      PlayDataJob::isSaveSlot(number - PlayDataJob::kFirstSlot)) {
    return "save slot " + std::to_string(number - PlayDataJob::kFirstSlot) + " (" + name + ")";
  }
  return name;
}

}  // namespace

void reportSaveDataRepairs(bool& told) {
  fw::db::Database* database = fw::db::Database::instance();
  if (database == nullptr) return;
  const std::vector<fw::db::SaveContainer::Repair> repairs = database->takeRepairs();
  bool lostAny = false;
  for (const fw::db::SaveContainer::Repair& repair : repairs) {
    fw::logPrintfError("save data %s was damaged and has been repaired (the damaged file is kept as %s)",
                       database->containerPath().c_str(),
                       repair.damagedCopy.empty() ? "nothing: it was missing" : repair.damagedCopy.c_str());
    for (const std::string& name : repair.lost) fw::logPrintfError("save data repair lost %s", describeEntry(name).c_str());
    if (repair.unnamedLost) fw::logPrintfError("save data repair lost entries whose names could not be read");
    lostAny = lostAny || !repair.lost.empty() || repair.unnamedLost;
  }
  // A repair that lost nothing ends here with only its log line and leaves told unchanged, so a
  // later loss can still bring up the dialog.
  if (!lostAny || told) return;
  told = true;
  showSystemMessage("save_repaired");
}

}  // namespace brisk::game
