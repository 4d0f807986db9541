// The framework's services against what they stand on: file reads against read(2), pack lookups by
// pack count, MD5 against OpenSSL's, the client pool against malloc, configuration parses, and
// unpacking against plain zlib inflation of the same chunks.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "brisk/common/filearchiver.h"
#include "brisk/fw/client/clientallocator.h"
#include "brisk/fw/client/configreader.h"
#include "brisk/fw/util/fileutil.h"
#include "brisk/fw/util/md5.h"
#include "brisk/fw/util/openflags.h"
#include "brisk/fw/util/packfile.h"
#include "brisk/fw/util/packwriter.h"

namespace {

namespace fs = std::filesystem;
using namespace brisk::fw;

// A folder with a 1 MiB file, the pack root "data" and 100 packs, the last holding the same bytes.
struct Fixture {
  // Initialized before the constructor's body runs, which builds the other paths from it.
  fs::path root = fs::temp_directory_path() / ("brisk_bench_" + std::to_string(getpid()));
  std::string file, data, payload;
  std::vector<std::string> packs;

  Fixture() {
    fs::create_directories(root / "data");
    payload.resize(1 << 20);
    // Multiplying by 31 alone would repeat every 256 bytes; the shifted term adds one per 256-byte
    // block, so byte 0 is 0 and byte 256 is 1. The whole pattern repeats after 65536 bytes, which
    // matters for how well it compresses.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = char(i * 31 + (i >> 8));
    file = (root / "file.bin").string();
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before a benchmark opens it.
    std::ofstream(file, std::ios::binary) << payload;
    data = (root / "data").string();
    util::descramblePackKeystream("0123456789abcdef0123456789abcdef");
    util::FileUtil::setPackRoot(data.c_str());
    client::ClientAllocator::createClientPool();
  }
  // Packs are unregistered before their files are deleted. As the fixture is a function's static,
  // this runs at program exit.
  ~Fixture() {
    registerPacks(0);
    fs::remove_all(root);
  }

  // Replaces the registered set instead of adding to it; a count of 0 only clears it. The old
  // packs are unregistered first because the new ones reuse the same file names from pack0.bin on.
  void registerPacks(int count) {
    for (const std::string& pack : packs) util::FileUtil::unregisterPackFile(pack.c_str());
    packs.clear();
    for (int p = 0; p < count; ++p) {
      std::vector<util::PackWriterEntry> entries;
      for (int e = 0; e < 200; ++e) entries.push_back({"p" + std::to_string(p) + "/e" + std::to_string(e), "x"});
      // Only the last pack holds big.bin. With 100 packs that is pack99, and the set has 100 * 200
      // + 1 = 20001 entries.
      if (p == count - 1) entries.push_back({"big.bin", payload});
      const std::string path = (root / ("pack" + std::to_string(p) + ".bin")).string();
      std::ofstream(path, std::ios::binary) << util::buildPackFile(entries);
      util::FileUtil::registerPackFile(path.c_str());
      packs.push_back(path);
    }
  }
};

// Built on first use and shared by the benchmarks. The registered packs are shared state too, so a
// benchmark that needs packs registers its own set before opening a file.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_ReadSystem(benchmark::State& state) {
  const size_t size = size_t(state.range(0));
  std::vector<char> buffer(size);
  const int fd = ::open(fixture().file.c_str(), O_RDONLY);
  for (auto _ : state) {
    ::lseek(fd, 0, SEEK_SET);
    // The rewind before each read is needed: at 4096 bytes the 1 MiB file would be used up after
    // 256 reads, and later ones would return 0.
    benchmark::DoNotOptimize(::read(fd, buffer.data(), size));
  }
  ::close(fd);
  state.SetBytesProcessed(int64_t(state.iterations() * size));
}
BENCHMARK(BM_ReadSystem)->Arg(4096)->Arg(1 << 20);

// Same file, sizes and rewind as the read(2) row, so the difference is the cost of FileUtil's own
// layer.
void BM_FileUtilReadSystem(benchmark::State& state) {
  const int size = int(state.range(0));
  std::vector<char> buffer(static_cast<size_t>(size));
  const int handle = util::FileUtil::open(fixture().file.c_str(), util::kCrtReadBinary, 0);
  for (auto _ : state) {
    util::FileUtil::seek(handle, 0, 0);
    benchmark::DoNotOptimize(util::FileUtil::read(handle, buffer.data(), size));
  }
  util::FileUtil::close(handle);
  state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_FileUtilReadSystem)->Arg(4096)->Arg(1 << 20);

void BM_FileUtilReadPackEntry(benchmark::State& state) {
  fixture().registerPacks(1);
  const int size = int(state.range(0));
  std::vector<char> buffer(static_cast<size_t>(size));
  // The fixture writes no big.bin into the data folder, so this path can only be served from the
  // registered pack.
  const int handle = util::FileUtil::open((fixture().data + "/big.bin").c_str(), util::kCrtReadBinary, 0);
  for (auto _ : state) {
    util::FileUtil::seek(handle, 0, 0);
    benchmark::DoNotOptimize(util::FileUtil::read(handle, buffer.data(), size));
  }
  util::FileUtil::close(handle);
  state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_FileUtilReadPackEntry)->Arg(4096)->Arg(1 << 20);

void BM_FileUtilOpenWithPacks(benchmark::State& state) {
  // The benchmark library may call this function several times while it settles the iteration
  // count, and the packs are rebuilt each time, outside the timed loop.
  fixture().registerPacks(int(state.range(0)));
  const std::string path = fixture().data + "/big.bin";
  for (auto _ : state) {
    const int handle = util::FileUtil::open(path.c_str(), util::kCrtReadBinary, 0);
    util::FileUtil::close(handle);
  }
}
BENCHMARK(BM_FileUtilOpenWithPacks)->Arg(1)->Arg(10)->Arg(100);

void BM_Md5(benchmark::State& state) {
  const std::string& bytes = fixture().payload;
  uint8_t digest[16];
  for (auto _ : state) {
    // A new object per iteration, so each digest starts from the initial state.
    util::Md5 md5;
    md5.update(bytes.data(), int32_t(bytes.size()));
    md5.final(digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Md5);

void BM_Md5OpenSsl(benchmark::State& state) {
  const std::string& bytes = fixture().payload;
  uint8_t digest[16];
  for (auto _ : state) {
    // The one-shot call includes the setup and release of its context. The digest length is not
    // asked for, as MD5 always yields the 16 bytes reserved above.
    EVP_Digest(bytes.data(), bytes.size(), digest, nullptr, EVP_md5(), nullptr);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Md5OpenSsl);

void BM_ClientPoolAllocateFree(benchmark::State& state) {
  client::ClientPool* pool = client::ClientAllocator::createClientPool();
  void* blocks[64];
  for (auto _ : state) {
    // Sizes lie between 16 and 315 bytes and jump about: block 8 takes 312, block 9 takes 49.
    for (int i = 0; i < 64; ++i) blocks[i] = client::ClientAllocator::allocate(pool, 16 + (i * 37) % 300);
    // Odd blocks go first, from 63 down to 1, then the even ones from 0 up to 62. Each block is
    // freed once, out of allocation order, and the next iteration starts with none of them held.
    for (int i = 63; i >= 0; i -= 2) client::ClientAllocator::free(pool, blocks[i]);
    for (int i = 0; i < 64; i += 2) client::ClientAllocator::free(pool, blocks[i]);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 64);
}
BENCHMARK(BM_ClientPoolAllocateFree);

void BM_MallocFree(benchmark::State& state) {
  void* blocks[64];
  for (auto _ : state) {
    // Same sizes and freeing order as the pool row, which must stay in step for the comparison to
    // hold. DoNotOptimize keeps the compiler from dropping the malloc and free pairs.
    for (int i = 0; i < 64; ++i) benchmark::DoNotOptimize(blocks[i] = std::malloc(16 + size_t(i * 37) % 300));
    for (int i = 63; i >= 0; i -= 2) std::free(blocks[i]);
    for (int i = 0; i < 64; i += 2) std::free(blocks[i]);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 64);
}
BENCHMARK(BM_MallocFree);

// Sections of up to 20 keys are added until the text reaches the size. The closing brace is
// written even when the size is met inside a section, so the braces balance and the result can be
// slightly longer than asked; a size of 0 gives an empty text.
std::string configText(size_t size) {
  std::string text;
  for (int s = 0; text.size() < size; ++s) {
    text += "section" + std::to_string(s) + " {\n";
    for (int k = 0; k < 20 && text.size() < size; ++k)
      text += "  key_" + std::to_string(k) + ": value" + std::to_string(k) + ", 10.0.0." + std::to_string(k) + "\n";
    text += "}\n";
  }
  return text;
}

void BM_ConfigParse(benchmark::State& state) {
  const std::string text = configText(size_t(state.range(0)));
  for (auto _ : state) {
    client::ConfigTree* tree = client::createConfigFile(text.data(), int64_t(text.size()));
    benchmark::DoNotOptimize(tree);
    client::releaseConfigFile(tree);
  }
  // Counts the real text length, since configText can overshoot the argument.
  state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}
BENCHMARK(BM_ConfigParse)->Arg(2 * 1024)->Arg(100 * 1000);

void BM_Unpack(benchmark::State& state) {
  const std::string archive = brisk::common::buildArchive({{"big.bin", fixture().payload}});
  // Lies below the fixture's root, so it is removed together with it.
  const std::string destination = (fixture().root / "unpack").string();
  fs::create_directories(destination);
  brisk::common::FileArchiver archiver;
  for (auto _ : state) archiver.unpackFromMemory(archive.data(), archive.size(), destination.c_str(), 0700);
  // Throughput is counted in unpacked bytes, as in the zlib row below, so the two rates compare
  // directly.
  state.SetBytesProcessed(int64_t(state.iterations() * fixture().payload.size()));
}
BENCHMARK(BM_Unpack);

void BM_ZlibInflateSameChunks(benchmark::State& state) {
  const std::string& payload = fixture().payload;
  std::vector<std::string> chunks;
  // The 1 MiB payload gives exactly 16 full chunks. The fixed length of 65536 passed to compress2
  // depends on that: the payload size must stay a multiple of it.
  for (size_t at = 0; at < payload.size(); at += 65536) {
    uLongf size = compressBound(65536);
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(payload.data() + at),
              65536, Z_BEST_COMPRESSION);
    // compress2 takes the buffer's capacity in size and leaves the compressed length there, so the
    // unused tail is cut off.
    packed.resize(size);
    chunks.push_back(std::move(packed));
  }
  std::vector<Bytef> raw(65536);
  for (auto _ : state) {
    for (const std::string& chunk : chunks) {
      // Must be set again for each chunk, because uncompress reads it as the room available and
      // overwrites it with the length produced.
      uLongf size = raw.size();
      uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(chunk.data()), uLong(chunk.size()));
      benchmark::DoNotOptimize(raw.data());
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations() * payload.size()));
}
BENCHMARK(BM_ZlibInflateSameChunks);

}  // namespace

BENCHMARK_MAIN();
