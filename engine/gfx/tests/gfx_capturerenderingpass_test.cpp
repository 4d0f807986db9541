// Captures of the deferred pass on a small driver of its own: view-kind names, buffer-capture file
// names and contents, a cube capture over seven frames, refused bases, directories and names, a failed
// write keeping the earlier file, and the baking script in and out of debug mode.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_texturesave_util.h"
#include "zu/foundation/configmanager.h"
#include "zu/fs/path.h"
#include "zu/gfx/capturerenderingpass.h"
#include "zu/gfx/context.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/texturesave.h"
#include "zu/gfx/viewkind.h"

namespace {

using gfx::testing::GfxDeviceTest;
using gfx::testing::pngPixels;
using gfx::testing::readBack;
using gfx::testing::texture2D;
namespace fs = std::filesystem;

// Reads the bytes unchanged in binary mode. A missing file gives an empty string, which the script
// tests use to tell that no marker was written.
std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Copies the source's texels into the target's first colour texture, as the copy task draws it.
class TexelCopyTask final : public gfx::testing::RecordingCopyTask {
public:
  void render(zuContext* context, zuFramebuffer* target) override {
    // Draws nothing when the target has no colour texture or no source was set, so a wrong set-up
    // shows as wrong pixels in the saved file.
    if (zuTexture* colour = targetColour(target); colour && source) context->copyTexture(colour, source);
  }
};

// The pass's side of the captures: six "Cubemap Targets" of R32G32B32A32_FLOAT, the copy task and a
// render size; each frame runs the capture step on the back-buffer context.
class CaptureDriver final : public zuCaptureRenderingPass {
public:
  // The device is borrowed, not owned. The face targets are made once and last as long as the
  // driver, because a cube capture fills them over six frames and writes them in a later one.
  CaptureDriver(zuDevice* device, uint32_t edge) : device_(device), edge_(edge) {
    const zvkFormat format = zvkFormat::R32G32B32A32_FLOAT;
    const char* const names[1] = {"Cubemap Targets"};
    for (zuRenderBuffer& face : faces_)
      face.create(device, 1, edge, edge, edge, edge, &format, nullptr, 0, 1, 1, 0, 0, 0, zuSIZE_RULE_FIXED, 1.0f, names,
                  1, false);
  }
  ~CaptureDriver() override {
    // The targets are released here, so the driver has to be destroyed while the device still
    // exists.
    for (zuRenderBuffer& face : faces_) face.release();
  }

  // One whole frame: begin, capture step, end and submit. The image is null for the frame that
  // writes the cube files, and final set to false keeps the buffer-capture counter where it is, so
  // several buffers can share a number.
  void frame(zuTexture* image, int32_t kind = 0, bool final = true) {
    zuContext* context = device_->getBackBufferContext();
    context->beginCommand(nullptr, 0);
    captureBuffer_(kind, device_, context, image, final);
    context->endCommand();
    context->submit();
  }
  // What the frame of view kind 25 does after its ten captures.
  void endCaptureSet() { captureCounter_ += 1; }
  zuTexture* faceTexture(int32_t face) const { return faces_[face].attachment(0); }

  TexelCopyTask task;
  // The same 4 x 2 as the images from rgba(), so a saved file holds the whole image.
  uint32_t renderSize[2] = {4, 2};
  // Borrowed, and null until a test sets it; the test keeps the texture alive.
  zuTexture* output = nullptr;
  int32_t missingFace = -1;   // a face whose target the pass does not have

  // The sizing operations of a rendering pass: the captures take the render size above.
  void resize(zuDevice*, uint32_t, uint32_t, uint32_t, uint32_t) override {}
  void setRenderSize(zuDevice*, uint32_t, uint32_t) override {}

protected:
  // The task is a member, so a test can look at its source, variant and render pass flag after the
  // frame.
  zuTextureCopyTask* captureCopyTask_() override { return &task; }
  void captureRenderSize_(uint32_t size[2]) const override {
    size[0] = renderSize[0];
    size[1] = renderSize[1];
  }
  uint32_t captureCubeFaceSize_() const override { return edge_; }
  zuRenderBuffer* captureCubeFaceTarget_(int32_t face) override {
    // A null target for the chosen face makes the save of that one face fail while the others go
    // on.
    return face == missingFace ? nullptr : &faces_[face];
  }
  zuTexture* captureOutputTexture_(zuDevice*) override { return output; }

private:
  zuDevice* device_;
  uint32_t edge_;
  std::array<zuRenderBuffer, kCubeFaceCount> faces_;
};

// The position in this list is the face number, so face 2 is posy.dds.
const char* const kFaceFiles[6] = {"posx.dds", "negx.dds", "posy.dds", "negy.dds", "posz.dds", "negz.dds"};

class CaptureTest : public GfxDeviceTest {
protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    // The process id and the test's name keep runs and tests going at the same time out of each
    // other's folders.
    root_ = ::testing::TempDir() + "capturepass_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Removes what an earlier run with the same process id may have left, so checks for missing
    // files start from nothing.
    fs::remove_all(root_);
    fs::create_directories(root_ + "/ws");
    // The app scheme points two levels below app while the scripts go into app/bin, so a script is
    // found only when the pass goes up from a/b to the tools folder.
    fs::create_directories(root_ + "/app/a/b");
    fs::create_directories(root_ + "/app/bin");
    // Scheme folders outlast a test, so the current ones are kept here and put back in TearDown.
    savedWs_ = zuPath::schemeDir("ws");
    savedApp_ = zuPath::schemeDir("app");
    ASSERT_TRUE(zuPath::setSchemeDir("ws", (root_ + "/ws").c_str()));
    ASSERT_TRUE(zuPath::setSchemeDir("app", (root_ + "/app/a/b").c_str()));
    // The capture folder is not created here: a cube capture has to make the folders it writes to.
    captureRoot_ = root_ + "/ws/capture";
    tools_ = root_ + "/app/bin/";
    driver_ = std::make_unique<CaptureDriver>(device_, 2);
  }
  void TearDown() override {
    // The driver goes first, because its destructor releases render targets that belong to the
    // device the base class tears down.
    driver_.reset();
    zuPath::setSchemeDir("ws", savedWs_.c_str());
    zuPath::setSchemeDir("app", savedApp_.c_str());
    fs::remove_all(root_);
    GfxDeviceTest::TearDown();
  }

  // A w x h texture of one colour.
  zuGrab<zuTexture> solid(zvkFormat format, uint32_t w, uint32_t h, const void* texel, uint32_t texelSize) {
    std::vector<uint8_t> bytes(size_t(w) * h * texelSize);
    // Repeats the one texel over the whole image; texelSize has to be the byte size of a texel in
    // the given format, as the row pitch is worked out from it too.
    for (size_t i = 0; i < bytes.size(); i += texelSize) std::memcpy(&bytes[i], texel, texelSize);
    const zuTextureInitData init{bytes.data(), w * texelSize, 0};
    return device_->createTexture2D(texture2D(w, h, format, zuBindFlags::SHADER_RESOURCE | zuBindFlags::RENDER_TARGET),
                                    &init);
  }
  zuGrab<zuTexture> faceImage(int32_t face) {
    // Each face has a colour of its own, face 2 being (3, 0.5, -2, 1), so swapped faces show.
    // Values above one and below zero would be lost if the path passed through an 8-bit format.
    const float colour[4] = {float(face + 1), 0.5f, -float(face), 1.0f};
    return solid(zvkFormat::R32G32B32A32_FLOAT, 2, 2, colour, 16);
  }
  zuGrab<zuTexture> rgba(uint8_t r, uint8_t g) {
    const uint8_t texel[4] = {r, g, 7, 255};
    return solid(zvkFormat::R8G8B8A8_UNORM, 4, 2, texel, 4);
  }
  // The six frames that copy a face each, then the one that writes them.
  void runCubeFrames() {
    // The temporary grab lives to the end of the full expression, so the image is held until
    // frame() has submitted its copy.
    for (int32_t face = 0; face < 6; ++face) driver_->frame(faceImage(face).get());
    driver_->frame(nullptr);
  }
  // The texels of a DDS file read back through the engine's DDS reader.
  std::vector<uint8_t> ddsTexels(const std::string& path) {
    const std::string bytes = fileText(path);
    zuTexture loaded;
    // A file that is missing or cannot be loaded gives an empty vector, which then differs from
    // the expected texels.
    if (!loaded.createFromDDSMemory(device_, bytes.data(), uint32_t(bytes.size()), 0, "face")) return {};
    EXPECT_EQ(loaded.getFormat(), zvkFormat::R32G32B32A32_FLOAT);
    std::vector<uint8_t> texels = readBack(&loaded);
    // The texture is a local object, so its native part is released by hand, after the texels have
    // been read.
    loaded.releaseNative();
    return texels;
  }
  void writeScript(const std::string& body, const char* name = "cmft_sixface.bat") {
    const std::string path = tools_ + name;
    // Despite the .bat name this is a shell script. The temporary stream closes at the end of the
    // statement, so the file is complete before its mode is changed or it is run.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    // Without the execute bit the script could not be started as a program.
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
  }

  // What a test writes goes below root_; captureRoot_ and tools_ are the places inside it where
  // the pass is expected to look.
  std::string root_, captureRoot_, tools_, savedWs_, savedApp_;
  std::unique_ptr<CaptureDriver> driver_;
};

TEST(ViewKindNames, EveryKindButTheCaptureSetHasItsName) {
  // The index is the view kind. The null at 25 is the capture set, which stands for several
  // buffers and so has no single file name.
  const char* const names[35] = {
      "beauty",     "albedo",     "worldnormal", "diffuse",      "specular",      "ssao",       "depth",
      "sss",        "velocity",   "doffield",    "ambient",      "reflection",    "tangentspacenormal",
      "rawdiffuse", "rawspecular", "rawambient", "rawreflection", "ssr",          "worldpos",   "refraction",
      "lightmap",   "id",         "dlightshadow", "shadow",      "staticshadow",  nullptr,      "metallic",
      "roughness",  "staticao",   "gbuffermask", "parampack",    "alphablend",    "coloronlymask", "sraaedge",
      "emissive"};
  for (int32_t kind = 0; kind < zuViewKindCount; ++kind) {
    SCOPED_TRACE(kind);
    if (names[kind]) {
      EXPECT_STREQ(zuViewKindName(kind), names[kind]);
    } else {
      EXPECT_EQ(zuViewKindName(kind), nullptr);
    }
  }
  EXPECT_EQ(zuViewKindName(zuVIEW_KIND_CAPTURE_SET), nullptr);
  // One below and one past the range must both give null, not a read outside the table.
  EXPECT_EQ(zuViewKindName(-1), nullptr);
  EXPECT_EQ(zuViewKindName(35), nullptr);
}

// Each frame's image goes to "<directory>/<kind>.<counter>00<extension>"; the ten buffers of a capture
// set share the frame's counter, which the frame advances afterwards.
TEST_F(CaptureTest, BufferCaptureNamesEachFramesFileByKindAndCounter) {
  const std::string dir = root_ + "/buffers";
  fs::create_directories(dir);
  // The 7 here does not choose the file names: they follow the kind passed to each frame, so the
  // first file is named beauty for kind 0.
  driver_->requestBufferCapture(7, dir.c_str(), true, ".png");
  EXPECT_TRUE(driver_->bufferCaptureEnabled());
  EXPECT_STREQ(driver_->captureExtension(), ".png");
  CapturedLog log;
  zuGrab<zuTexture> first = rgba(10, 20), second = rgba(30, 40);
  driver_->frame(first.get());
  driver_->frame(second.get());
  // Neither of these two frames is final, so both files carry counter 2: eight digits and then the
  // fixed 00 give 0000000200.
  driver_->frame(first.get(), 1, false);
  driver_->frame(second.get(), 2, false);
  // Moves the counter from 2 to 3; the two captures before it left it alone.
  driver_->endCaptureSet();
  EXPECT_EQ(driver_->captureCounter(), 3);
  struct Row {
    const char* file;
    zuTexture* image;
  };
  for (const Row& row : {Row{"beauty.0000000000.png", first.get()}, Row{"beauty.0000000100.png", second.get()},
                         Row{"albedo.0000000200.png", first.get()}, Row{"worldnormal.0000000200.png", second.get()}}) {
    SCOPED_TRACE(row.file);
    const std::string path = dir + "/" + row.file;
    EXPECT_EQ(pngPixels(path), readBack(row.image));
    // Each path is logged exactly once, so a frame that wrote its file twice would fail here.
    EXPECT_EQ(log.count(zuLOG_DEBUG, "capturing " + path), 1);
  }
  EXPECT_EQ(driver_->task.variant, 0);
  EXPECT_TRUE(driver_->task.ownRenderPass);

  driver_->stopBufferCapture();
  // With capture stopped, a frame writes nothing and leaves the counter at 3.
  driver_->frame(first.get());
  EXPECT_FALSE(fs::exists(dir + "/beauty.0000000300.png"));
  EXPECT_EQ(driver_->captureCounter(), 3);
  // A new request starts the counter at 0 again and replaces the extension.
  driver_->requestBufferCapture(0, dir.c_str(), false, ".dds");
  EXPECT_EQ(driver_->captureCounter(), 0);
  EXPECT_STREQ(driver_->captureExtension(), ".dds");
}

// Six frames copy a face each; the seventh writes the six files, and only then is the capture done.
TEST_F(CaptureTest, CubeCaptureWritesSixFacesOnTheSeventhFrame) {
  driver_->requestCubeCapture("room/env_", false);
  EXPECT_STREQ(driver_->cubeCaptureBase(), (captureRoot_ + "/room/env_").c_str());
  EXPECT_FALSE(driver_->isCubeCaptureDone());
  EXPECT_FALSE(driver_->runsIBLBaker());
  CapturedLog log;
  for (int32_t face = 0; face < 6; ++face) {
    EXPECT_EQ(driver_->cubeFace(), face);
    driver_->frame(faceImage(face).get());
    EXPECT_FALSE(driver_->isCubeCaptureDone());
    // Not even the folder may exist before the seventh frame, which shows that the first six only
    // copy.
    EXPECT_FALSE(fs::exists(captureRoot_ + "/room"));
  }
  EXPECT_EQ(driver_->cubeFace(), 6);
  driver_->frame(nullptr);
  EXPECT_TRUE(driver_->isCubeCaptureDone());
  std::vector<std::pair<int, std::string>> expected;
  for (int32_t face = 0; face < 6; ++face) {
    SCOPED_TRACE(face);
    const std::string path = captureRoot_ + "/room/env_" + kFaceFiles[face];
    expected.emplace_back(zuLOG_DEBUG, "cube " + path);
    // The first image of the face is gone by now; faceImage makes the same colour again to compare
    // with.
    EXPECT_EQ(ddsTexels(path), readBack(faceImage(face).get()));
  }
  EXPECT_EQ(log.startingWith("cube "), expected);
  // An eighth frame must not write the faces again: the log still holds six lines.
  driver_->frame(nullptr);
  EXPECT_EQ(log.startingWith("cube ").size(), 6u);
}

// A new request restarts at face 0; while buffer capture is on, a cube capture does not advance.
TEST_F(CaptureTest, CubeRequestsRestartAndBufferCaptureComesFirst) {
  driver_->requestCubeCapture("env_", true);
  driver_->frame(faceImage(0).get());
  driver_->frame(faceImage(1).get());
  EXPECT_EQ(driver_->cubeFace(), 2);
  // Two faces were already copied; a request for the same base still starts over and does not go
  // on from face 2.
  driver_->requestCubeCapture("env_", false);
  EXPECT_EQ(driver_->cubeFace(), 0);
  const std::string dir = root_ + "/buffers";
  fs::create_directories(dir);
  driver_->requestBufferCapture(0, dir.c_str(), false, ".dds");
  // Both captures are active in this frame. The image goes to the buffer file and the cube stays
  // at face 0 until buffer capture stops.
  driver_->frame(faceImage(0).get());
  EXPECT_EQ(driver_->cubeFace(), 0);
  EXPECT_TRUE(fs::exists(dir + "/beauty.0000000000.dds"));
  driver_->stopBufferCapture();
  driver_->frame(faceImage(0).get());
  EXPECT_EQ(driver_->cubeFace(), 1);
}

// A base resolves under the capture folder and holds no shell metacharacter; a refused one logs its
// line and leaves a running capture as it was.
TEST_F(CaptureTest, CubeBasesOutsideTheCaptureFolderOrWithMetacharactersAreRefused) {
  const std::string folder = "' is refused: it is not under the capture folder '" + captureRoot_ + "'";
  const std::string meta = "' is refused: a shell metacharacter, blank or control character";
  // Relative bases of these lengths give face names of 512 and 511 bytes.
  const std::string tooLong(512 - 8 - captureRoot_.size() - 1, 'l');
  // A face name such as posx.dds has 8 bytes and the slash 1, so the longer base gives paths of
  // 512 bytes, with no room for the terminating null. One letter fewer gives 511, which fits.
  const std::string fits(tooLong.size() - 1, 'f');
  struct Row {
    const char* name;
    const char* base;
    std::string line;
  };
  const std::string tooLongLine = "<requestCubeCapture> the base is refused: its face names (512 bytes) do not fit the "
                                  "512-byte path: '" + captureRoot_ + "/" + tooLong + "'";
  // This base is too long by itself, so it is refused with its own length; tooLong is refused only
  // because of the face names added to it.
  const std::string longBase(600, 'a');
  for (const Row& row :
       {Row{"null", nullptr, "<requestCubeCapture> the base '' is refused: an empty base"},
        {"empty", "", "<requestCubeCapture> the base '' is refused: an empty base"},
        {"parent", "../outside_", "<requestCubeCapture> the base '../outside_" + folder},
        {"parent inside", "room/../../outside_", "<requestCubeCapture> the base 'room/../../outside_" + folder},
        {"the folder itself", "room/..", "<requestCubeCapture> the base 'room/.." + folder},
        {"absolute", "/etc/env_", "<requestCubeCapture> the base '/etc/env_" + folder},
        {"scheme parent", "ws://capture/../env_", "<requestCubeCapture> the base 'ws://capture/../env_" + folder},
        {"other scheme folder", "ws://textures/env_", "<requestCubeCapture> the base 'ws://textures/env_" + folder},
        {"separator", "a;touch x", "<requestCubeCapture> the base 'a;touch x" + meta},
        {"substitution", "$(id)_", "<requestCubeCapture> the base '$(id)_" + meta},
        {"backquotes", "`id`_", "<requestCubeCapture> the base '`id`_" + meta},
        {"pipe", "a|b", "<requestCubeCapture> the base 'a|b" + meta},
        {"quote", "a'b", "<requestCubeCapture> the base 'a'b" + meta},
        {"blank", "a b", "<requestCubeCapture> the base 'a b" + meta},
        {"newline", "a\nb", "<requestCubeCapture> the base 'a\nb" + meta},
        {"glob", "env*", "<requestCubeCapture> the base 'env*" + meta},
        {"600 bytes", longBase.c_str(),
         "<requestCubeCapture> the base is refused: 600 bytes do not fit the 512-byte path: '" + longBase + "'"},
        {"face names over 511 bytes", tooLong.c_str(), tooLongLine}}) {
    SCOPED_TRACE(row.name);
    // Each row begins with an accepted capture that has one face copied. The refused request then
    // has to leave the face at 1, the base at kept_ and the baker off, although it asks for the
    // baker.
    driver_->requestCubeCapture("kept_", false);
    driver_->frame(faceImage(0).get());
    CapturedLog log;
    driver_->requestCubeCapture(row.base, true);
    EXPECT_EQ(log.count(zuLOG_ERROR, row.line), 1);
    EXPECT_EQ(driver_->cubeFace(), 1);
    EXPECT_STREQ(driver_->cubeCaptureBase(), (captureRoot_ + "/kept_").c_str());
    EXPECT_FALSE(driver_->runsIBLBaker());
  }

  // Accepted bases may be relative, absolute or written with the ws scheme, as long as they
  // resolve under the capture folder. Non-ASCII bytes pass, so they are not taken for control
  // characters, and a base ending in a slash gives files with bare face names.
  struct Accepted {
    std::string base, resolved;
  };
  for (const Accepted& row : {Accepted{"env_", captureRoot_ + "/env_"},
                              {"room/", captureRoot_ + "/room/"},
                              {"ws://capture/a/b_", captureRoot_ + "/a/b_"},
                              {captureRoot_ + "/abs_", captureRoot_ + "/abs_"},
                              {"部屋/env_", captureRoot_ + "/部屋/env_"},
                              {fits, captureRoot_ + "/" + fits}}) {
    SCOPED_TRACE(row.base);
    CapturedLog log;
    driver_->requestCubeCapture(row.base.c_str(), true);
    // An accepted request logs no refusal, and it resets the face that the previous loop left at
    // 1.
    EXPECT_TRUE(log.startingWith("<requestCubeCapture>").empty());
    EXPECT_STREQ(driver_->cubeCaptureBase(), row.resolved.c_str());
    EXPECT_EQ(driver_->cubeFace(), 0);
    EXPECT_TRUE(driver_->runsIBLBaker());
  }
}

// Names are never cut: a directory or a file name that does not fit the 512-byte path is refused with
// its line, and the name that just fits is written.
TEST_F(CaptureTest, LongDirectoriesAndFileNamesAreRefusedNotCut) {
  // Builds the path from components of at most 60 characters, because file systems limit the
  // length of a single name as well as that of a path.
  std::string longest = root_ + "/d";
  while (longest.size() < 480) longest += "/" + std::string(std::min<size_t>(60, 480 - longest.size()), 'd');
  // "<directory>/beauty.0000000000.png" is the directory and 22 bytes.
  const std::string fits = longest + std::string(511 - 22 - longest.size(), 'e');
  // The 22 bytes of the file name bring fits (489 bytes) to 511 and over (490 bytes) to 512, one
  // on each side of the limit.
  const std::string over = fits + "o";
  fs::create_directories(fits);
  fs::create_directories(over);
  zuGrab<zuTexture> image = rgba(1, 2);

  // At 512 bytes the directory alone is too long, so the request itself is refused and capture
  // never starts.
  const std::string tooLongDirectory = over + std::string(512 - over.size(), 'x');
  {
    CapturedLog log;
    driver_->requestBufferCapture(0, tooLongDirectory.c_str(), false, ".png");
    EXPECT_EQ(log.count(zuLOG_ERROR, "<requestBufferCapture> the directory is refused: 512 bytes do not fit the "
                                     "512-byte path: '" + tooLongDirectory + "'"),
              1);
    EXPECT_FALSE(driver_->bufferCaptureEnabled());
    driver_->requestBufferCapture(0, "", false, ".png");
    EXPECT_EQ(log.count(zuLOG_ERROR, "<requestBufferCapture> a capture needs a directory"), 1);
    EXPECT_FALSE(driver_->bufferCaptureEnabled());
  }

  // At 490 bytes this directory is accepted; the refusal comes only when the frame builds the full
  // file name.
  driver_->requestBufferCapture(0, over.c_str(), false, ".png");
  ASSERT_TRUE(driver_->bufferCaptureEnabled());
  {
    CapturedLog log;
    driver_->frame(image.get());
    const std::string name = over + "/beauty.0000000000.png";
    EXPECT_EQ(log.count(zuLOG_ERROR, "<captureBuffer_> the file name is refused: 512 bytes do not fit the 512-byte "
                                     "path: '" + name + "'"),
              1);
    // The folder must stay empty: a shortened name would have left a file here.
    EXPECT_TRUE(fs::is_empty(over));
    // The counter moves on after a refused name as well, so a later frame does not take the same
    // number.
    EXPECT_EQ(driver_->captureCounter(), 1);
  }
  driver_->requestBufferCapture(0, fits.c_str(), false, ".png");
  driver_->frame(image.get());
  EXPECT_EQ(pngPixels(fits + "/beauty.0000000000.png"), readBack(image.get()));
}

// A face that cannot be written leaves the file an earlier capture wrote; the other faces are replaced.
TEST_F(CaptureTest, AFailedFaceWriteKeepsTheEarlierFile) {
  fs::create_directories(captureRoot_);
  // Puts a file in place for each face, so the test can tell a replaced file from one left alone.
  for (const char* file : kFaceFiles) std::ofstream(captureRoot_ + "/env_" + file) << "earlier";
  driver_->missingFace = 2;
  driver_->requestCubeCapture("env_", false);
  CapturedLog log;
  runCubeFrames();
  // The capture still counts as done when one face fails; it is not tried again.
  EXPECT_TRUE(driver_->isCubeCaptureDone());
  EXPECT_EQ(log.count(zuLOG_ERROR, "<saveDDSTextureToFile> save '" + captureRoot_ + "/env_posy.dds' is failed."), 1);
  for (int32_t face = 0; face < 6; ++face) {
    SCOPED_TRACE(face);
    const std::string path = captureRoot_ + "/env_" + kFaceFiles[face];
    if (face == 2) {
      // The earlier bytes must survive whole, so a failed save may neither empty nor remove the
      // file.
      EXPECT_EQ(fileText(path), "earlier");
    } else {
      EXPECT_EQ(ddsTexels(path), readBack(faceImage(face).get()));
    }
  }
}

// The script of the tools folder gets the base and the tools folder, after the six faces are written,
// and only in debug mode; a missing script is logged and skipped.
TEST_F(CaptureTest, TheBakingScriptRunsInDebugModeOnly) {
  const std::string script = tools_ + "cmft_sixface.bat";
  const std::string marker = root_ + "/marker";
  const std::string base = captureRoot_ + "/env_";
  const std::string title = "cmftでCubeMapのradiance/irradianceを作成しています…";
  // Writes its arguments to the marker when every face file is there.
  const std::string body = "for f in posx negx posy negy posz negz; do [ -f \"$1$f.dds\" ] || exit 3; done\n"
                           "printf '%s\\n' \"$1\" \"$2\" > '" + marker + "'\n";
  // An empty marker means the script must not have run. A script run by mistake, or before all six
  // files exist, would show in the marker's text.
  struct Row {
    const char* name;
    bool debug, script, runBaker;
    std::string marker;
    int level;
    std::string line;
  };
  for (const Row& row : {
           Row{"outside debug mode", false, true, true, "", zuLOG_DEBUG,
               "<zuCaptureRenderingPass> the cube faces of '" + base +
                   "' are not baked: the baking script runs in debug mode only"},
           {"without a script", true, false, true, "", zuLOG_WARN,
            "<zuCaptureRenderingPass> no baking script '" + script + "'; the cube faces of '" + base +
                "' are left unbaked"},
           {"in debug mode", true, true, true, base + "\n" + tools_ + "\n", zuLOG_INFO, title},
           {"not asked for", true, true, false, "", 0, ""},
       }) {
    SCOPED_TRACE(row.name);
    // Script and marker are removed for every row, so nothing left by the row before can decide
    // the result.
    fs::remove(script);
    fs::remove(marker);
    if (row.script) writeScript(body);
    driver_->setDebugMode(row.debug);
    driver_->requestCubeCapture("env_", row.runBaker);
    CapturedLog log;
    runCubeFrames();
    EXPECT_TRUE(driver_->isCubeCaptureDone());
    EXPECT_EQ(fileText(marker), row.marker);
    // The title has no pass prefix, so it is counted apart and added. The sum allows one line for
    // each row that names one and none for the last; a successful run therefore logs the title and
    // no complaint.
    EXPECT_EQ(log.startingWith("<zuCaptureRenderingPass>").size() + log.count(zuLOG_INFO, title),
              row.line.empty() ? 0u : 1u);
    if (!row.line.empty()) {
      EXPECT_EQ(log.count(row.level, row.line), 1);
    }
  }

  // Debug mode is still on from the last row, so this script runs, and its exit code has to reach
  // the log.
  writeScript("exit 4\n");
  driver_->requestCubeCapture("env_", true);
  CapturedLog log;
  runCubeFrames();
  EXPECT_EQ(log.count(zuLOG_ERROR, "<zuCaptureRenderingPass> the baking script '" + script + "' ended with code 4"), 1);
}

// With the configuration's `cmft_use_iblbaker` set the other script runs under the other title. The
// flag is read once per process, so this runs in a child that starts afresh.
TEST_F(CaptureTest, TheIBLBakerFlagPicksItsOwnScript) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  // In the threadsafe style the child starts the test binary again, so a flag read once per
  // process is read afresh; a plain fork would inherit a value already read.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child runs SetUp under its own process id and so has its own root_, which it removes
  // itself because std::exit skips TearDown. The cmft script is there too but only exits with 5,
  // so picking it would leave the marker empty and end the child with code 1.
  EXPECT_EXIT(
      {
        const std::string config = root_ + "/tov.json";
        std::ofstream(config) << "{\"cmft_use_iblbaker\": true}";
        zuConfigManager manager(config.c_str());
        const std::string marker = root_ + "/marker";
        writeScript("printf '%s\\n' \"$1\" \"$2\" > '" + marker + "'\n", "iblbaker_sixface.bat");
        writeScript("exit 5\n");
        driver_->setDebugMode(true);
        driver_->requestCubeCapture("env_", true);
        CapturedLog log;
        runCubeFrames();
        const bool ran = fileText(marker) == captureRoot_ + "/env_\n" + tools_ + "\n";
        const bool titled = log.count(zuLOG_INFO, "IBLBakerでCubeMapのradiance/irradianceを作成しています…") == 1;
        fs::remove_all(root_);
        std::exit(ran && titled ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // The style applies to the whole process, so it is put back for later death tests.
  GTEST_FLAG_SET(death_test_style, style);
}

TEST_F(CaptureTest, TheOutputTextureIsSavedAtTheRenderSize) {
  zuGrab<zuTexture> image = rgba(90, 91);
  driver_->output = image.get();
  const std::string path = root_ + "/shot.png";
  // No frame is recorded around this call: saving the output texture has to run its own commands.
  ASSERT_TRUE(driver_->saveOutputTexture(device_, path.c_str()));
  EXPECT_EQ(pngPixels(path), readBack(image.get()));
  // The source shows that the image went through the copy task and was not read straight from the
  // texture.
  EXPECT_EQ(driver_->task.source, image.get());
}

}  // namespace
