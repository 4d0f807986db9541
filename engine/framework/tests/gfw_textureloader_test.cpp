// The texture loader in both engine builds: the engine's (names made absolute, ".txb" files) and the
// game's (TOV_RODUVA: names as given, ".dds" companions). Fixtures are written by the tests: `.txb`
// images with the pack writer, PNG images with libpng, DDS images with the DDS test helper.
#include <gtest/gtest.h>
#include <png.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/gfx/tests/gfx_dds_util.h"
#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/framework/tests/texture_images.h"
#include "zu/foundation/thread.h"
#include "zu/fs/path.h"
#include "zu/gfw/textureloader.h"

namespace {

using Bytes = std::vector<uint8_t>;
using zu::gfw::zuDecodedImage;
using zu::gfw::zuImageDecoder;
using zu::gfw::zuTextureLoaderImpl;

#ifdef TOV_RODUVA
constexpr bool kGame = true;
#else
constexpr bool kGame = false;
#endif

Bytes txbImage(uint32_t size, uint8_t fill, bool cube = false) { return texture_images::txb(size, size, fill, cube); }
Bytes pngImage(uint32_t size, uint32_t rgba) { return texture_images::png(size, size, rgba); }

// A size x size DDS image of RGBA8 texels, every byte `fill`.
Bytes ddsImage(uint32_t size, uint8_t fill, uint32_t caps2 = 0) {
  gfx::testing::DdsImage d;
  d.width = d.height = size;
  d.caps2 = caps2;
  const uint32_t faces = (caps2 & 0xFE00) ? 6 : 1;
  return gfx::testing::ddsFile(d, Bytes(size_t(size) * size * 4 * faces, fill));
}

// The decoder a host installs: PNG through libpng, other files declined. It counts its calls by name.
struct PngDecoder {
  std::mutex mutex;
  std::map<std::string, int> queries, decodes;
  std::function<int(zuDecodedImage*)> override;   // replaces the decode when set

  zuImageDecoder callback() {
    return zuImageDecoder([this](zuDecodedImage* out, const void* data, int size, const char* name) -> int {
      const std::string text = name;
      {
        std::lock_guard<std::mutex> hold(mutex);
        ++(out ? decodes : queries)[text];
      }
      if (!out) return text.size() > 4 && text.compare(text.size() - 4, 4, ".png") == 0 ? 0 : 1;
      if (override) return override(out);
      png_image image{};
      image.version = PNG_IMAGE_VERSION;
      if (!png_image_begin_read_from_memory(&image, data, size_t(size))) return 1;
      image.format = PNG_FORMAT_RGBA;
      zuMemoryBuffer::Handle pixels;
      zuMemoryBuffer::allocate(pixels, PNG_IMAGE_SIZE(image), 16);
      void* bytes = zuMemoryBuffer::lock(pixels);
      const bool read = png_image_finish_read(&image, nullptr, bytes, 0, nullptr);
      zuMemoryBuffer::unlock(pixels);
      if (!read) return 1;
      out->pixels = pixels.detach();
      out->format = uint32_t(zvkFormat::R8G8B8A8_UNORM);
      out->width = int32_t(image.width);
      out->height = int32_t(image.height);
      return 0;
    });
  }
  int decodeCount(const std::string& name) {
    std::lock_guard<std::mutex> hold(mutex);
    return decodes[name];
  }
};

class TextureLoaderTest : public gfx::testing::GfxDeviceTest {
protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    saved_ = zuPath::schemeDir("ws");
    root_ = std::filesystem::path(::testing::TempDir()) /
            ("texload_" + std::to_string(getpid()) + "_" + std::to_string(counter_++));
    std::filesystem::create_directories(root_);
    ASSERT_TRUE(zuPath::setSchemeDir("ws", root_.c_str()));
    loader_ = new zuTextureLoaderImpl(device_, false);
  }
  void TearDown() override {
    collect();
    delete loader_;   // its table must be empty by now: the destructor's check would fail otherwise
    zuPath::setSchemeDir("ws", saved_.c_str());
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
    GfxDeviceTest::TearDown();
  }
  void file(const std::string& name, const Bytes& bytes) {
    std::filesystem::create_directories((root_ / name).parent_path());
    std::ofstream(root_ / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  std::string absolute(const std::string& name) const { return (root_ / name).string(); }
  // The name loadTexture resolves a plain image name to, and the name its texture carries.
  static std::string companion(const std::string& name) { return name + (kGame ? ".dds" : ".txb"); }
  // A texture file of the build's own kind.
  void textureFile(const std::string& name, uint32_t size, uint8_t fill = 1) {
    if (kGame && name.size() > 4 && name.compare(name.size() - 4, 4, ".dds") == 0) {
      file(name, ddsImage(size, fill));
    } else {
      file(name, txbImage(size, fill));
    }
  }
  zuGrab<zuTexture> load(const std::string& name) {
    return loader_->loadTexture(("ws://" + name).c_str());
  }

  zuTextureLoaderImpl* loader_ = nullptr;
  std::filesystem::path root_;
  std::string saved_;
  static inline int counter_ = 0;
};

// ---- the name rules and file choices -----------------------------------------------------------

TEST_F(TextureLoaderTest, NamesFilesAndDecoders) {
  PngDecoder decoder;
  loader_->setImageDecoder(decoder.callback());
  file("a.png", pngImage(4, 0xFF0000FF));
  textureFile(companion("a.png"), 8);   // the texture file beside the image wins
  file("b.png", pngImage(4, 0xFF00FF00));
  file("empty.png", {});
  textureFile("x.TXB", 16);
  textureFile(kGame ? "x.dds" : "x.dds.txb", 2);
  struct Case {
    std::string request;        // as handed to loadTexture
    uint32_t width;             // 0: no texture
    std::string textureName;    // the texture's name (absolute for the engine's build)
  };
  const std::string ws = "ws://";
  const std::vector<Case> cases = kGame ? std::vector<Case>{
      {ws + "a.png.dds", 8, ws + "a.png.dds"},
      {ws + "b.png.dds", 4, ws + "b.png"},       // decoded: named after the image
      {ws + "x.TXB", 16, ws + "x.TXB"},
      {ws + "x.dds", 2, ws + "x.dds"},
      {ws + "empty.png.dds", 0, ""},
      {ws + "b.png", 0, ""},                      // no name rule of its own: an unknown kind of file
      {ws + "missing.ies", 1, ws + "missing.ies"},
  } : std::vector<Case>{
      {ws + "a.png", 8, absolute("a.png.txb")},
      {ws + "b.png", 4, absolute("b.png")},
      {ws + "x.TXB", 16, absolute("x.TXB")},
      {ws + "x.dds", 2, absolute("x.dds.txb")},
      {ws + "empty.png", 0, ""},
      {ws + "missing.ies", 1, absolute("missing.ies")},
  };
  std::vector<zuGrab<zuTexture>> held;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    zuGrab<zuTexture> texture = loader_->loadTexture(c.request.c_str());
    ASSERT_EQ(bool(texture), c.width != 0);
    if (!texture) continue;
    EXPECT_EQ(texture->getWidth(), c.width);
    EXPECT_EQ(std::string(texture->getName()), c.textureName);
    held.push_back(texture);
  }
  // The image beside a texture file is never read; an empty image is never decoded.
  const std::string image = kGame ? "ws://" : absolute("");
  EXPECT_EQ(decoder.decodeCount(kGame ? "ws://a.png" : absolute("a.png")), 0);
  EXPECT_EQ(decoder.decodeCount(kGame ? "ws://b.png" : absolute("b.png")), 1);
  EXPECT_EQ(decoder.decodeCount(kGame ? "ws://empty.png" : absolute("empty.png")), 0);
}

TEST_F(TextureLoaderTest, SecondLoadSharesTheTextureAndFindTakesResolvedNamesOnly) {
  textureFile(companion("a.png"), 8);
  zuGrab<zuTexture> first = load(kGame ? "a.png.dds" : "a.png");
  ASSERT_TRUE(first);
  EXPECT_EQ(load(kGame ? "a.png.dds" : "a.png").get(), first.get());
  EXPECT_EQ(loader_->tableSize(), 1u);
  struct Find {
    std::string path;
    bool found;
  };
  const Find finds[] = {
      {"ws://a.png", false},   // as passed to loadTexture, before the name rules
      {"ws://" + companion("a.png"), true},
      {absolute(companion("a.png")), true},
      {"ws://A.PNG" + std::string(kGame ? ".DDS" : ".TXB"), true},
  };
  for (const Find& f : finds) EXPECT_EQ(loader_->findTexture(f.path.c_str()).get(), f.found ? first.get() : nullptr) << f.path;
}

TEST_F(TextureLoaderTest, BatchesSkipMoviesAndRepeatsAndModelsResolveByTheirDirectory) {
  PngDecoder decoder;
  loader_->setImageDecoder(decoder.callback());
  file("model/a.png", pngImage(4, 0xFFFFFFFF));
  file(kGame ? "model/t.zutex.txb" : "model/t.zutex.txb", txbImage(8, 3));
  const char* names[] = {"a.png", "a.png", "clip.mp4", "t.zutex", "gone.png"};
  const zuFileKey model = zuFileKey::of("ws://model/m.scn");
  std::vector<zuGrab<zuTexture>> batch = loader_->registerModel(model, names, 5, "ws://model");
  ASSERT_EQ(batch.size(), 5u);
  // Loaded textures first in posting order (a.png, t.zutex), the rest null; "gone.png" failed.
  ASSERT_TRUE(batch[0] && batch[1]);
  EXPECT_EQ(batch[0]->getWidth(), 4u);
  EXPECT_EQ(batch[1]->getWidth(), 8u);
  EXPECT_FALSE(batch[2] || batch[3] || batch[4]);
  EXPECT_EQ(decoder.decodeCount(kGame ? absolute("model/a.png") : absolute("model/a.png")), 1);
  EXPECT_EQ(loader_->tableSize(), 2u);

  // The model's own requests find what the batch loaded; a zero key is a plain load; an unknown
  // model is refused with a warning.
  EXPECT_EQ(loader_->loadModelTexture(model, "a.png").get(), batch[0].get());
  EXPECT_EQ(loader_->loadModelTexture(model, "t.zutex").get(), batch[1].get());
  char resolved[512];
  EXPECT_TRUE(loader_->resolveModelTexturePath(resolved, "a.png", model, sizeof resolved));
  EXPECT_EQ(std::string(resolved), absolute("model/a.png"));
  textureFile(companion("z.png"), 2);
  EXPECT_EQ(loader_->loadModelTexture(zuFileKey{}, ("ws://" + std::string(kGame ? "z.png.dds" : "z.png")).c_str())->getWidth(), 2u);
  {
    CapturedLog log;
    EXPECT_FALSE(loader_->loadModelTexture(zuFileKey::of("ws://other.scn"), "a.png"));
    EXPECT_EQ(log.count(zuLOG_WARN, "<zuTextureLoaderImpl::loadModelTexture()> 事前予告無しのテクスチャ読み込みが発行された。バグの予感。"), 1);
  }
  EXPECT_FALSE(loader_->resolveModelTexturePath(resolved, "a.png", zuFileKey::of("ws://other.scn"), sizeof resolved));
  EXPECT_STREQ(resolved, "");
  loader_->unregisterModel(model);
  EXPECT_FALSE(loader_->loadModelTexture(model, "a.png"));
}

TEST_F(TextureLoaderTest, DestroyedTexturesLeaveTheTableAndAreNeverHandedOutAgain) {
  textureFile(companion("a.png"), 8);
  const std::string name = kGame ? "a.png.dds" : "a.png";
  zuGrab<zuTexture> texture = load(name);
  ASSERT_TRUE(texture);
  zuTexture* first = texture.get();
  texture.reset();   // on its way to the collector, but still listed
  EXPECT_FALSE(loader_->findTexture(("ws://" + companion("a.png")).c_str()));
  zuGrab<zuTexture> again = load(name);   // read again, not the dying one
  ASSERT_TRUE(again);
  EXPECT_NE(again.get(), first);
  collect();
  EXPECT_EQ(loader_->tableSize(), 1u);
  again.reset();
  collect();
  EXPECT_EQ(loader_->tableSize(), 0u);
  EXPECT_TRUE(load(name));   // destroy, then reload: the file is read once more
}

TEST_F(TextureLoaderTest, FilesSharingAKeyAreTwoTextures) {
  // Two folders whose paths share the 16-byte key (same file name, same CRC-16 of the path).
  std::map<std::pair<uint64_t, uint64_t>, std::string> seen;
  std::string one, two;
  for (int i = 0; two.empty(); ++i) {
    const std::string path = "d" + std::to_string(i) + "/" + companion("texture");
    const zuFileKey key = zuFileKey::of(("ws://" + path).c_str());
    auto [it, fresh] = seen.emplace(std::make_pair(key.first(), key.second()), path);
    if (!fresh) one = it->second, two = path;
  }
  textureFile(one, 4);
  textureFile(two, 8);
  const auto request = [](const std::string& path) {
    return kGame ? path : path.substr(0, path.size() - 4);
  };
  zuGrab<zuTexture> a = load(request(one)), b = load(request(two));
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(a->getWidth(), 4u);
  EXPECT_EQ(b->getWidth(), 8u);
}

// ---- failures ----------------------------------------------------------------------------------

TEST_F(TextureLoaderTest, DecoderFailuresFileLimitsAndUnknownKinds) {
  PngDecoder decoder;
  loader_->setImageDecoder(decoder.callback());
  file("refused.png", pngImage(2, 0));
  file("broken.png", pngImage(2, 0));
  file("short.png", pngImage(2, 0));
  const std::string failed = "<zuTextureLoaderImpl::loadTexture()> テクスチャ読み込みに失敗した";
  const std::string contract =
      "data.pixels && 0 < data.width && 0 < data.height && \"<TextureLoader> 画像デコードに失敗している\"";
  {
    // A decoder that refuses the image: the load fails (the texture file is absent too).
    decoder.override = [](zuDecodedImage*) { return 7; };
    CapturedLog log;
    ReturningAssertions assertions;
    EXPECT_FALSE(load(kGame ? "refused.png.dds" : "refused.png"));
    EXPECT_EQ(log.count(zuLOG_ERROR, failed), 1);
    EXPECT_TRUE(assertions.failures.empty());
  }
  {
    // Success without an image, or with fewer bytes than its size needs, breaks the contract.
    CapturedLog log;
    ReturningAssertions assertions;
    decoder.override = [](zuDecodedImage*) { return 0; };
    EXPECT_FALSE(load(kGame ? "broken.png.dds" : "broken.png"));
    decoder.override = [](zuDecodedImage* out) {
      zuMemoryBuffer::Handle pixels;
      zuMemoryBuffer::allocate(pixels, 15, 16);   // a 2 x 2 RGBA8 image needs 16
      out->pixels = pixels.detach();
      out->format = uint32_t(zvkFormat::R8G8B8A8_UNORM);
      out->width = out->height = 2;
      return 0;
    };
    EXPECT_FALSE(load(kGame ? "short.png.dds" : "short.png"));
    EXPECT_EQ(assertions.failures, (std::vector<std::string>{contract, contract}));
    EXPECT_EQ(log.count(zuLOG_ERROR, failed), 2);
  }
  {
    // A file of 2^30 bytes or more is refused before it is read (a sparse file: nothing is written).
    const std::string big = kGame ? "big.dds" : "big.png.txb";
    std::ofstream(root_ / big).close();
    std::filesystem::resize_file(root_ / big, uint64_t(1) << 30);
    CapturedLog log;
    EXPECT_FALSE(load(kGame ? big : "big.png"));
    EXPECT_EQ(log.startingWith("<zuTextureLoaderImpl::loadTexture()> file too large for a texture (1073741824 bytes)").size(), 1u);
  }
  if (kGame) {
    CapturedLog log;
    EXPECT_FALSE(load("photo.jpg"));
    EXPECT_EQ(log.count(zuLOG_ERROR, "形式不明のテクスチャがリクエストされました(ws://photo.jpg)"), 1);
  } else {
    file("bad.txb", Bytes(64, 0x5A));
    CapturedLog log;
    EXPECT_FALSE(load("bad.txb"));
    EXPECT_EQ(log.startingWith("テクスチャ生成に失敗しました (").size(), 1u);
  }
  EXPECT_EQ(loader_->tableSize(), 0u);
}

#ifdef TOV_RODUVA
TEST_F(TextureLoaderTest, DdsShapesTheGpuWouldRefuseAreRefusedFirst) {
  using gfx::testing::DdsImage;
  const auto image = [](DdsImage d, size_t bytes) { return gfx::testing::ddsFile(d, Bytes(bytes, 9)); };
  DdsImage cube;
  cube.width = cube.height = 8;
  cube.caps2 = 0xFE00;
  DdsImage oblong = cube;
  oblong.height = 4;
  DdsImage partial = cube;
  partial.caps2 = 0x0600;   // the cube bit and one face
  DdsImage array = cube;
  array.dx10 = true;
  array.dxgiFormat = 28;
  array.arraySize = 2;
  DdsImage levels;
  levels.mips = 4;   // a 4 x 4 image has three
  struct Case {
    const char* name;
    Bytes bytes;
    bool loads;
  };
  const Case cases[] = {
      {"cube.dds", image(cube, 6 * 8 * 8 * 4), true},
      {"oblong.dds", image(oblong, 6 * 8 * 4 * 4), false},
      {"partial.dds", image(partial, 6 * 8 * 8 * 4), false},
      {"array.dds", image(array, 12 * 8 * 8 * 4), false},
      {"levels.dds", image(levels, 4 * 4 * 4 * 2), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    file(c.name, c.bytes);
    CapturedLog log;
    ReturningAssertions assertions;
    zuGrab<zuTexture> texture = load(c.name);
    EXPECT_EQ(bool(texture), c.loads);
    EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> false && !\"Error: createTextureFromDDS (ERROR_NOT_SUPPORTED)\""),
              c.loads ? 0 : 1);
    EXPECT_TRUE(log.startingWith("[").empty());   // no zvk line: nothing reached zvk
    EXPECT_TRUE(assertions.failures.empty());
    if (texture) {
      EXPECT_EQ(texture->getArrayLayers(), 6u);
    }
  }
}
#endif

// ---- placeholder mode --------------------------------------------------------------------------

TEST_F(TextureLoaderTest, PlaceholderModeGivesGreySolidsAndACubeStandIn) {
  delete loader_;
  loader_ = new zuTextureLoaderImpl(device_, true);
  if (kGame) {
    file("flat.dds", ddsImage(8, 1));
    file("sky.dds", ddsImage(8, 1, 0xFE00));
  } else {
    file("flat.txb", txbImage(8, 1));
    file("sky.txb", txbImage(8, 1, true));
  }
  zuGrab<zuTexture> flat = load(kGame ? "flat.dds" : "flat.txb");
  zuGrab<zuTexture> sky = load(kGame ? "sky.dds" : "sky.txb");
  ASSERT_TRUE(flat && sky);
  EXPECT_EQ(flat->getWidth(), 32u);
  EXPECT_EQ(flat->getFormat(), zvkFormat::R8G8B8A8_UNORM);
  for (uint32_t texel : gfx::testing::readTexels(flat->getZvkTexture(), 32, 32)) ASSERT_EQ(texel, 0xFF808080u);
  EXPECT_EQ(sky->getWidth(), 32u);
  EXPECT_EQ(sky->getArrayLayers(), 6u);
  EXPECT_EQ(sky->getFormat(), zvkFormat::BC1_RGBA_UNORM);
  EXPECT_STREQ(sky->getName(), kGame ? "ws://sky.dds" : absolute("sky.txb").c_str());
}

// ---- threads -----------------------------------------------------------------------------------

TEST_F(TextureLoaderTest, TwoThreadsLoadingOneMissingFileFailOnceAndLeaveNoEntry) {
  // The image decodes slowly and fails; its texture file is missing: the first thread reads, the
  // second waits for it and returns without a line of its own.
  // The decode lasts until 100 ms after the second thread is about to load, so a busy machine that
  // starts the second thread late cannot let the first finish before the second asks.
  std::atomic<bool> secondAsking{false};
  PngDecoder decoder;
  decoder.override = [&secondAsking](zuDecodedImage*) {
    while (!secondAsking) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 1;
  };
  loader_->setImageDecoder(decoder.callback());
  file("slow.png", pngImage(2, 0));
  CapturedLog log;
  std::atomic<int> loaded{0};
  const std::string name = kGame ? "slow.png.dds" : "slow.png";
  std::thread first([&] { loaded += bool(load(name)); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::thread second([&] {
    secondAsking = true;
    loaded += bool(load(name));
  });
  first.join();
  second.join();
  EXPECT_EQ(loaded.load(), 0);
  EXPECT_EQ(log.count(zuLOG_ERROR, "<zuTextureLoaderImpl::loadTexture()> テクスチャ読み込みに失敗した"), 1);
  EXPECT_EQ(decoder.decodeCount(kGame ? "ws://slow.png" : absolute("slow.png")), 1);
  EXPECT_EQ(loader_->tableSize(), 0u);
}

TEST_F(TextureLoaderTest, EightThreadsLoadAndDestroyFiftyTextures) {
  constexpr int kTextures = 50, kThreads = 8;
  for (int i = 0; i < kTextures; ++i) textureFile(companion("t" + std::to_string(i)), 4 + 4 * (i % 3), uint8_t(i));
  std::atomic<int> wrong{0}, running{kThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        std::vector<zuGrab<zuTexture>> held;
        for (int k = 0; k < kTextures; ++k) {
          const int i = (k * 7 + t * 13) % kTextures;
          zuGrab<zuTexture> texture = load(kGame ? companion("t" + std::to_string(i)) : "t" + std::to_string(i));
          if (!texture || texture->getWidth() != uint32_t(4 + 4 * (i % 3))) ++wrong;
          if ((k + t) % 2) held.push_back(std::move(texture));   // half go at once, half with the round
        }
      }
      --running;
    });
  }
  while (running.load() > 0) {
    collect();   // the frame's collection, forgetting destroyed textures meanwhile
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (std::thread& thread : threads) thread.join();
  collect();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(loader_->tableSize(), 0u);
}

TEST_F(TextureLoaderTest, WorkersAreOnePerHardwareThread) {
  EXPECT_EQ(loader_->workerCount(), zuThread::hardwareConcurrency());
}

}  // namespace
