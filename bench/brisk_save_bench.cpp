// Save path: request-to-result latency of the save service for containers of several sizes and a
// raw-pixel object, against writing, syncing and renaming the same bytes directly; and the frame
// thread's share of a save (the snapshot copy in requestSave).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "brisk/fw/db/database.h"
#include "brisk/fw/util/keysettings.h"

namespace {

using brisk::fw::db::Database;
using brisk::fw::db::ThumbnailInfo;

std::string makeFolder() {
  char pattern[] = "/tmp/brisk_save_bench.XXXXXX";
  const char* made = mkdtemp(pattern);
  return made != nullptr ? made : "/tmp";
}

void removeFolder(const std::string& folder) { std::system(("rm -rf '" + folder + "'").c_str()); }

void openDatabase(Database& db, const std::string& folder) {
  while (!db.open(folder)) {
  }
}

void closeDatabase(Database& db) {
  while (!db.close()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int await(const Database& db, int number) {
  int result;
  while ((result = db.result(number)) == Database::kResultPending) std::this_thread::yield();
  return result;
}

void fillSlotArea(Database& db, int values) {
  for (int i = 0; i < values; ++i) db.setInteger(1, "value_" + std::to_string(i), i * 7919);
}

// Request to result for one slot of a container holding `entries` entries.
void BM_SaveLatency(benchmark::State& state) {
  const int entries = int(state.range(0));
  std::string folder = makeFolder();
  {
    Database db;
    openDatabase(db, folder);
    fillSlotArea(db, 100);
    for (int slot = 1; slot < entries; ++slot) await(db, db.requestSave(1, slot, ThumbnailInfo{}));
    for (auto _ : state) {
      if (await(db, db.requestSave(1, 0, ThumbnailInfo{})) != Database::kResultDone) state.SkipWithError("save failed");
    }
    closeDatabase(db);
  }
  removeFolder(folder);
}
BENCHMARK(BM_SaveLatency)->Arg(1)->Arg(50)->Arg(127)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: writing, syncing and renaming a file of the container's size.
void BM_WriteSyncRename(benchmark::State& state) {
  std::string folder = makeFolder();
  std::vector<char> bytes(size_t(state.range(0)), 'x');
  const std::string temp = folder + "/file.tmp";
  const std::string target = folder + "/file.bin";
  for (auto _ : state) {
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) state.SkipWithError("write failed");
    fsync(fd);
    close(fd);
    rename(temp.c_str(), target.c_str());
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    fsync(dir);
    close(dir);
  }
  removeFolder(folder);
}
BENCHMARK(BM_WriteSyncRename)->Arg(8 << 10)->Arg(256 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

// Request to result for a save that carries a 4.9 MB raw-pixel object.
void BM_SaveLatencyRawPixels(benchmark::State& state) {
  std::string folder = makeFolder();
  {
    Database db;
    openDatabase(db, folder);
    fillSlotArea(db, 10);
    // A raw-pixel object enters the area through a load of a list that holds one.
    brisk::fw::db::AreaMap area;
    auto pixels = std::make_unique<brisk::fw::db::DatabaseObjectRawPixel>();
    for (size_t i = 0; i < pixels->words.size(); ++i) pixels->words[i] = i * 0x9e3779b97f4a7c15ull;
    pixels->setName("screen");
    area["screen"] = std::move(pixels);
    std::vector<uint8_t> list = brisk::fw::db::writeRecordList(area);
    brisk::fw::db::SaveContainer container(db.containerPath(), brisk::fw::util::keySettings().saveDirectoryKeyText());
    container.writeEntry("save00000.dat", list.data(), list.size());
    await(db, db.requestLoad(1, 0));
    for (auto _ : state) {
      if (await(db, db.requestSave(1, 0, ThumbnailInfo{})) != Database::kResultDone) state.SkipWithError("save failed");
    }
    closeDatabase(db);
  }
  removeFolder(folder);
}
BENCHMARK(BM_SaveLatencyRawPixels)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the frame thread pays for a save of an area of 1,000 small values.
void BM_RequestSaveOnFrameThread(benchmark::State& state) {
  std::string folder = makeFolder();
  {
    Database db;
    openDatabase(db, folder);
    fillSlotArea(db, int(state.range(0)));
    for (auto _ : state) {
      int number = db.requestSave(1, 0, ThumbnailInfo{});
      state.PauseTiming();
      if (number < 0) state.SkipWithError("queue full");
      await(db, number);
      state.ResumeTiming();
    }
    closeDatabase(db);
  }
  removeFolder(folder);
}
BENCHMARK(BM_RequestSaveOnFrameThread)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
