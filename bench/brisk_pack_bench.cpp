// Database packs: loading sealed system-string packs of 1,000 and 10,000 rows, typed (the generated
// header) and generic (any other header), from file to indexed rows; then lookups by label and by
// number against std::unordered_map over the same keys.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "brisk/fw/db/brisksysteminternalstring.h"
#include "brisk/fw/util/fileutil.h"

namespace {

using brisk::zpk::autogen::BRISKSYSTEMINTERNALSTRING;
using brisk::zpk::autogen::BriskSystemStringPack;
namespace fs = std::filesystem;

// Labels are distinct for rows below 100003, because that modulus is prime and does not divide
// 7919, so no row is lost when the labels become map keys. Row 13 gives 102947 % 100003, hence
// "label_2944"; neighbouring rows therefore do not get neighbouring labels.
std::string label(int row) { return "label_" + std::to_string(row * 7919 % 100003); }

// Both shapes carry identical rows and differ only in the header line. Row 0 reads 10000, label_0
// and its two texts, each field closed by a double colon.
std::string table(int rows, bool typed) {
  std::string text = typed ? BRISKSYSTEMINTERNALSTRING::kHeaderLine : "id=qid::label=str::jp=str::us=lstr::\n";
  for (int row = 0; row < rows; ++row)
    text += std::to_string(10000 + row) + "::" + label(row) + "::テキスト " + std::to_string(row) +
            "::Text number " + std::to_string(row) + "::\n";
  return text;
}

// A sealed pack file in a temporary folder, made once per shape.
std::string packFile(int rows, bool typed) {
  // The process id keeps two runs at the same time from sharing files.
  static const fs::path folder = fs::temp_directory_path() / ("brisk_pack_bench_" + std::to_string(getpid()));
  const fs::path path = folder / "zpk" / ((typed ? "typed" : "generic") + std::to_string(rows) + ".zpk");
  if (!fs::exists(path)) {
    fs::create_directories(path.parent_path());
    // The key is derived from the path string, so the table is sealed for the very path that is
    // returned and later loaded.
    const std::string bytes =
        brisk::fw::db::sealPackTable(brisk::fw::db::packFileKey(path.string()), table(rows, typed));
    brisk::fw::util::FileUtil::writeFile(path.c_str(), bytes.data(), int64_t(bytes.size()), 0644);
  }
  return path.string();
}

void BM_PackLoad(benchmark::State& state) {
  const int rows = int(state.range(0));
  const bool typed = state.range(1) != 0;
  const std::string path = packFile(rows, typed);
  for (auto _ : state) {
    // A new pack per iteration makes each load start from nothing; its destruction is timed too.
    BriskSystemStringPack pack;
    if (!pack.load(path.c_str()) || pack.rowCount() != size_t(rows)) state.SkipWithError("load failed");
    // 10000 is the number of row 0, so this lookup has a match at both sizes.
    benchmark::DoNotOptimize(pack.findByNumber(10000));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * rows);
  state.SetLabel(typed ? "typed" : "generic");
}
BENCHMARK(BM_PackLoad)->Args({1000, 1})->Args({1000, 0})->Args({10000, 1})->Args({10000, 0})->Unit(benchmark::kMillisecond);

// One table held three ways, so the pack and the maps answer for the same keys. The maps keep the
// pointers pack.row returned, so the pack must stay loaded and unchanged beside them.
struct Loaded {
  explicit Loaded(int rows) : count(rows) {
    pack.load(packFile(rows, true).c_str());
    for (int row = 0; row < rows; ++row) {
      labels.push_back(label(row));
      // Pairing label(row) with pack.row(row) relies on the pack keeping the rows in the order of
      // the table's text.
      byLabel.emplace(labels.back(), pack.row(size_t(row)));
      byNumber.emplace(10000 + row, pack.row(size_t(row)));
    }
  }
  int count;
  BriskSystemStringPack pack;
  std::vector<std::string> labels;
  std::unordered_map<std::string, BRISKSYSTEMINTERNALSTRING*> byLabel;
  std::unordered_map<int32_t, BRISKSYSTEMINTERNALSTRING*> byNumber;
};

// The first call builds both tables, whichever size is asked for; callers fetch their table before
// the timed loop to keep that out of the measurement. A size other than 1000 gets the large one.
Loaded& loaded(int rows) {
  static Loaded small(1000), large(10000);
  return rows == 1000 ? small : large;
}

// Walks the labels in row order and wraps at the end, so each lookup is for a key that was put in
// the table.
void BM_FindByLabel(benchmark::State& state) {
  Loaded& data = loaded(int(state.range(0)));
  size_t at = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(data.pack.findByLabel(data.labels[at].c_str()));
    at = (at + 1) % data.labels.size();
  }
}
BENCHMARK(BM_FindByLabel)->Arg(1000)->Arg(10000);

void BM_UnorderedMapByLabel(benchmark::State& state) {
  Loaded& data = loaded(int(state.range(0)));
  size_t at = 0;
  for (auto _ : state) {
    // The key is already a std::string, so no temporary is built inside the timed lookup.
    benchmark::DoNotOptimize(data.byLabel.find(data.labels[at]));
    at = (at + 1) % data.labels.size();
  }
}
BENCHMARK(BM_UnorderedMapByLabel)->Arg(1000)->Arg(10000);

void BM_FindByNumber(benchmark::State& state) {
  Loaded& data = loaded(int(state.range(0)));
  int32_t at = 0;
  for (auto _ : state) {
    // The numbers run from 10000 to 10000 + count - 1, then start again.
    benchmark::DoNotOptimize(data.pack.findByNumber(10000 + at));
    at = (at + 1) % data.count;
  }
}
BENCHMARK(BM_FindByNumber)->Arg(1000)->Arg(10000);

void BM_UnorderedMapByNumber(benchmark::State& state) {
  Loaded& data = loaded(int(state.range(0)));
  int32_t at = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(data.byNumber.find(10000 + at));
    at = (at + 1) % data.count;
  }
}
BENCHMARK(BM_UnorderedMapByNumber)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
