// The host's mesh calls. Both builds: Actor2::readMeshBuffer over the baker's keyed models of each
// vertex format (the streams handed out equal the file's; with a model, each block carries its
// node's model-space matrix) and its refusals of hand-made files. The full build: tov::Mesh over the
// baked "obstacle_set" (bounds, visibility, placement, materials, the "Obstacle" entries and the
// rigid bodies made of them). The TOV_RODUVA build has no tov::Mesh at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/framework/tests/actor_scene.h"
#include "engine/framework/tests/temp_workspace.h"
#include "engine/gfx/tests/gfx_scenefile_util.h"
#include "qel_build_paths.h"
#include "zu/amf/actorpiece.h"
#include "zu/foundation/log.h"
#include "zu/gfx/hierarchynode.h"
#include "zu/gfx/model.h"
#include "zu/pack/packapi.h"
#include "zu/tov/actor.h"
#include "zu/tov/mesh.h"

namespace {

using zu::amf::zuActorPiece;
using zu::sg::zuMatter;

// Goes through the zuMatter base first, because the host's pointer is the address of that base.
// Casting straight from the piece could give another address if the base does not sit at its
// start.
tov::Actor2* meshTestActorHost(zuActorPiece* piece) {
  return reinterpret_cast<tov::Actor2*>(static_cast<zuMatter*>(piece));
}

// One block as the callback saw it, its bytes copied out.
struct MeshTestBlock {
  // All 16 floats in stored order; elements 12 to 14 hold the translation.
  std::vector<float> matrix;
  tov::Actor2* actor = nullptr;
  // Both count indices, not bytes, and describe the block's own part of the shared stream.
  uint32_t indexCount = 0, indexOffset = 0;
  uint32_t indexElementSize = 0, indexStreamCount = 0;
  std::vector<uint8_t> indexBytes;   // the whole index stream
  uint32_t vertexCount = 0, vertexSize = 0;
  std::vector<uint8_t> vertexBytes;  // the whole vertex stream
};

// Collects all blocks of one readMeshBuffer call. The callback is a plain function pointer and
// can't capture, so the result vector travels through the user argument. Everything is copied,
// which lets the tests compare the blocks after the call has ended.
std::vector<MeshTestBlock> meshTestRead(tov::Actor2* actor) {
  std::vector<MeshTestBlock> blocks;
  tov::ReadMeshBufferArgs args{[](const tov::ReadMeshBufferBlock* b, void* user) {
                                 MeshTestBlock out;
                                 out.matrix.assign(b->matrix.m, b->matrix.m + 16);
                                 out.actor = b->actor;
                                 out.indexCount = b->indexCount;
                                 out.indexOffset = b->indexOffset;
                                 out.indexElementSize = b->indices->elementSize;
                                 out.indexStreamCount = b->indices->count;
                                 const auto* i = static_cast<const uint8_t*>(b->indices->data);
                                 // Widened to size_t before the multiplication, so a large stream
                                 // can't overflow 32 bits.
                                 out.indexBytes.assign(i, i + size_t(b->indices->count) * b->indices->elementSize);
                                 out.vertexCount = b->vertices->vertexCount;
                                 out.vertexSize = b->vertices->vertexSize;
                                 const auto* v = static_cast<const uint8_t*>(b->vertices->data);
                                 out.vertexBytes.assign(v, v + b->vertices->byteSize);
                                 static_cast<std::vector<MeshTestBlock>*>(user)->push_back(std::move(out));
                               },
                               &blocks};
  actor->readMeshBuffer(args);
  return blocks;
}

// Reads in binary mode up to the end of the file. A file that can't be opened gives an empty
// vector.
std::vector<uint8_t> meshTestFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A folder of its own for one test's files, removed afterwards.
class MeshTestDir {
public:
  // The process id keeps parallel test processes apart, the counter keeps several folders within
  // one process apart.
  MeshTestDir() {
    static int counter = 0;
    path_ = std::filesystem::path(::testing::TempDir()) / ("meshbuffer_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
  }
  ~MeshTestDir() {
    // The overload with an error code does not throw, which matters in a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string path() const { return path_.string(); }

private:
  std::filesystem::path path_;
};

// An actor without a model whose file name is `stem` (its ".scn" read by readMeshBuffer).
class MeshTestBareActor {
public:
  explicit MeshTestBareActor(const std::string& stem) : piece_(zuActorPiece::create()) {
    piece_->setFilename(zuInternedString(stem.c_str()));
  }
  tov::Actor2* actor() const { return meshTestActorHost(piece_.get()); }

private:
  // Holds the piece, so pointers from actor() are good only as long as this object lives.
  zuGrab<zuActorPiece> piece_;
};

// ---- the baked streams, one model per vertex format ----

TEST(MeshBufferRead, EachVertexFormatHandsOutTheFilesStreams) {
  // Reads each baked model twice, once through readMeshBuffer and once directly from the pack, and
  // compares the two block by block. The order of the rows matters: a row's position, 0 to 3, is
  // also the vertexFormat number its meshes must carry.
  const struct {
    const char* model;
    uint32_t vertexSize;
  } rows[] = {{"dict/cube", 48}, {"dict/skinned_bar", 60}, {"dict/half/lit_set", 36}, {"dict/half/skinned_bar", 48}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.model);
    const std::string stem = std::string(QEL_BAKED_SCENES_DIR) + "/" + row.model;
    MeshTestBareActor bare(stem);
    const std::vector<MeshTestBlock> blocks = meshTestRead(bare.actor());

    // The file as stored: every draw block of every keyed mesh, with its streams.
    const std::vector<uint8_t> file = meshTestFileBytes(stem + ".scn");
    // The pack is read in place, so the vector of file bytes has to stay alive as long as root and
    // the values found in it.
    const zuPackVar root = zuPackVar::fromBytes(file.data(), file.size());
    const zuPackVar vertices = root.find(zuKey("vertices"));
    const zuPackVar indices = root.find(zuKey("indices"));
    // Runs on across all meshes of the file, which also checks that the blocks arrive in file
    // order, mesh by mesh.
    size_t n = 0;
    for (zuPackVar mesh = root.find(zuKey("meshes")).begin(); mesh.isok(); ++mesh) {
      // A mesh holds only the number of its vertex stream; the bytes sit in the shared list, and
      // several meshes may name the same entry.
      const zuPackVar data = vertices.at(mesh.find(zuKey("vStreamIndex")).toInt()).find(zuKey("data"));
      const auto* vbytes = static_cast<const uint8_t*>(data.blobData());
      EXPECT_EQ(mesh.find(zuKey("vertexFormat")).toInt(), int64_t(&row - rows));
      for (zuPackVar b = mesh.find(zuKey("drawblocks")).begin(); b.isok(); ++b, ++n) {
        // Fatal on purpose: with too few blocks the next line would index past the end of the
        // vector.
        ASSERT_LT(n, blocks.size());
        const MeshTestBlock& got = blocks[n];
        const zuPackVar stream = indices.at(b.find(zuKey("iStreamIndex")).toInt());
        // The start of the packed array's elements. Their total length is the element count times
        // the stride, 2 or 4 bytes each.
        const uint8_t* ibytes = pack_array_data(stream.valuePosition(), stream.end());
        EXPECT_EQ(got.actor, bare.actor());
        EXPECT_EQ(got.vertexSize, row.vertexSize);
        EXPECT_EQ(got.vertexCount, mesh.find(zuKey("vertexCount")).toUInt());
        EXPECT_EQ(got.vertexBytes, std::vector<uint8_t>(vbytes, vbytes + data.size()));
        EXPECT_EQ(got.indexCount, b.find(zuKey("indexCount")).toUInt());
        EXPECT_EQ(got.indexOffset, b.find(zuKey("indexOffset")).toUInt());
        EXPECT_EQ(got.indexElementSize, uint32_t(stream.stride()));
        // Compares the complete stream and not just the block's range, since each callback gets
        // the whole stream plus an offset into it.
        EXPECT_EQ(got.indexBytes, std::vector<uint8_t>(ibytes, ibytes + stream.size() * stream.stride()));
        // Without a model the matrices are the identity.
        EXPECT_EQ(got.matrix, std::vector<float>({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
        // Every vertex starts with its position, inside the mesh's bounds.
        float lo[3], hi[3];
        mesh.find(zuKey("aabb")).find(zuKey("min")).copyTo(lo, 0, 3);
        mesh.find(zuKey("aabb")).find(zuKey("max")).copyTo(hi, 0, 3);
        // The offset counts indices, so the stream has to be read with its own element type: an
        // offset of 6 means byte 12 with 16-bit indices and byte 24 with 32-bit ones.
        const uint32_t first = got.indexElementSize == 2 ? uint32_t(reinterpret_cast<const uint16_t*>(ibytes)[got.indexOffset])
                                                         : reinterpret_cast<const uint32_t*>(ibytes)[got.indexOffset];
        float position[3];
        // Looks at the vertex named by the block's first index: index 5 at 48 bytes per vertex
        // starts at byte 240. The copy avoids reading floats from an address that may not be
        // aligned.
        std::memcpy(position, got.vertexBytes.data() + size_t(first) * got.vertexSize, sizeof position);
        for (int k = 0; k < 3; ++k) {
          // A small tolerance, because the bounds and the positions may have been rounded
          // differently.
          EXPECT_GE(position[k], lo[k] - 1e-5f);
          EXPECT_LE(position[k], hi[k] + 1e-5f);
        }
      }
    }
    // Without this a model with no blocks would pass with nothing compared.
    EXPECT_GT(n, 0u);
    EXPECT_EQ(blocks.size(), n);
  }
}

// With its model, each block carries the matrix of its mesh's node in the model's own space: the
// trio's crates stand at x = -1, 0 and 1 below "trio", whatever the actor's own place.
TEST(MeshBufferRead, WithAModelEachBlockCarriesItsNodesModelSpaceMatrix) {
  amf::testing::ActorScene scene;
  ASSERT_TRUE(scene.start());
  {
    zuActorPiece* piece = nullptr;
    scene.actorNode("dict/instanced_trio.scn", &piece);
    ASSERT_NE(piece->model(), nullptr);
    // The scene loaded the model by its relative name, while readMeshBuffer opens the file named
    // by the piece. The full path without ".scn" lets it find the baked file.
    piece->setFilename(zuInternedString((std::string(QEL_BAKED_SCENES_DIR) + "/dict/instanced_trio").c_str()));
    zu::sg::zuMatrix away = zu::sg::zuMatrix::identity();
    // Row 3 of the matrix is the translation, so the actor moves to (5, 6, 0). If that place
    // leaked into the result, the crates would show x = 4, 5 and 6 and y = 6.
    away.at(3, 0) = 5;
    away.at(3, 1) = 6;
    piece->setWorldMatrix(away);
    // Carries the new place down into the model's nodes. Without this step the nodes would not
    // show the move and the test would prove less.
    piece->updateHierarchyNodeTransforms();
    const std::vector<MeshTestBlock> blocks = meshTestRead(meshTestActorHost(piece));
    ASSERT_EQ(blocks.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      // Elements 12 to 15 are the last row: the translation and a closing 1. Crate 0 is expected
      // at x = -1, crate 1 at 0, crate 2 at 1.
      EXPECT_EQ(std::vector<float>(blocks[i].matrix.begin() + 12, blocks[i].matrix.end()),
                std::vector<float>({float(i) - 1.0f, 0, 0, 1}))
          << i;
      EXPECT_EQ(blocks[i].indexElementSize, 4u);   // the trio's indices are 32-bit
    }
  }
  scene.stop();
}

// ---- refusals of hand-made files ----

// A keyed model: two nodes, one vertex stream of three FULL vertices, one 16-bit index stream of six
// indices, and the meshes `meshes` writes.
std::vector<uint8_t> meshTestScene(const std::function<void(zuPackWriter&)>& meshes) {
  using namespace gfx::testing;
  return sceneFile(
      {{"nodes", listOf(2, [](zuPackWriter& w, size_t i) { nodeEntry(w, i, uint32_t(i + 1), 0); })},
       {"vertices", listOf(1,
                           [](zuPackWriter& w, size_t) {
                             w.setTag(zuKey("VertexBuffer"));
                             zuPackWriter::DictScope d(w);
                             key(w, "format");
                             w.writeInt(4);
                             key(w, "stride");
                             w.writeUInt(48);
                             key(w, "data");
                             // Three vertices of 48 bytes make 144 bytes. Their content plays no
                             // part; only the length is tested against.
                             std::vector<uint8_t> bytes(3 * 48, 7);
                             w.writeBlob(bytes.data(), uint32_t(bytes.size()));
                           })},
       {"indices", listOf(1,
                          [](zuPackWriter& w, size_t) {
                            const uint32_t six[6] = {0, 1, 2, 2, 1, 0};
                            // The last argument is the width of an element, so the values are
                            // stored as 16-bit indices.
                            w.writeUIntArray(six, 6, 2);
                          })},
       {"meshes", meshes}});
}

// What one mesh entry of a hand-made file says. The defaults name things the file really has, so a
// test row changes just the field it is about.
struct MeshTestMesh {
  int64_t nodeIndex = 0, vStream = 0, format = 0;
  // When false the key is left out altogether, which is a different case from a format with an
  // unknown number.
  bool writeFormat = true;
  uint64_t vertexCount = 3;
  std::vector<std::pair<int64_t, std::pair<uint64_t, uint64_t>>> blocks;   // iStream, (count, offset)
};

// Writes one mesh as a dictionary into the list the caller has opened. Nothing is checked here, so
// numbers that point outside the file are written just as they stand.
void meshTestWriteMesh(zuPackWriter& w, const MeshTestMesh& m) {
  using gfx::testing::key;
  zuPackWriter::DictScope d(w);
  key(w, "drawblocks");
  {
    // The scope ends the list when it closes, which must happen before the next key of the mesh is
    // written.
    zuPackWriter::ListScope list(w);
    for (const auto& [stream, range] : m.blocks) {
      zuPackWriter::DictScope b(w);
      key(w, "iStreamIndex");
      w.writeInt(stream);
      key(w, "indexCount");
      w.writeUInt(range.first);
      key(w, "indexOffset");
      w.writeUInt(range.second);
    }
  }
  key(w, "nodeIndex");
  w.writeInt(m.nodeIndex);
  key(w, "vStreamIndex");
  w.writeInt(m.vStream);
  if (m.writeFormat) {
    key(w, "vertexFormat");
    w.writeInt(m.format);
  }
  key(w, "vertexCount");
  w.writeUInt(m.vertexCount);
}

// Puts each faulty mesh between two good ones, so that the result shows both what was dropped and
// that the walk went on. A fault of the mesh itself drops all its blocks, while a bad index stream
// or index range drops just that block.
TEST(MeshBufferRead, WhatTheFileNamesOutsideItselfIsLeftOutWithAWarning) {
  // Each row: a mesh between two good ones (index counts 3 and 6 mark those), the blocks that come
  // through and the warning's words.
  const MeshTestMesh good{0, 0, 0, true, 3, {{0, {3, 0}}}};
  const MeshTestMesh last{1, 0, 0, true, 3, {{0, {6, 0}}}};
  // The index stream holds 6 entries: 4 from offset 3 would end at 7 and is refused, 1 from offset
  // 5 ends at 6 and passes. Four vertices of 48 bytes need 192 of the 144 bytes there. In the last
  // row the vertex stream of -1 drops the mesh without a warning.
  const struct {
    const char* what;
    MeshTestMesh mesh;
    std::vector<uint32_t> counts;
    const char* warning;
  } rows[] = {
      {"a vertex stream past the file's", {0, 1, 0, true, 3, {{0, {2, 0}}}}, {3, 6}, "names vertex stream 1 of 1"},
      {"an index stream past the file's", {0, 0, 0, true, 3, {{1, {2, 0}}, {0, {4, 1}}}}, {3, 4, 6}, "names index stream 1 of 1"},
      {"a node past the file's", {2, 0, 0, true, 3, {{0, {2, 0}}}}, {3, 6}, "names node 2 of 2"},
      {"a node below -1", {-2, 0, 0, true, 3, {{0, {2, 0}}}}, {3, 6}, "names node -2 of 2"},
      {"an unknown vertex format", {0, 0, 7, true, 3, {{0, {2, 0}}}}, {3, 6}, "the unknown vertex format 7"},
      {"no vertex format", {0, 0, 0, false, 3, {{0, {2, 0}}}}, {3, 6}, "the unknown vertex format -1"},
      {"indices past their stream", {0, 0, 0, true, 3, {{0, {4, 3}}, {0, {1, 5}}}}, {3, 1, 6}, "indices 3 to 7 run past"},
      {"vertices past their stream", {0, 0, 0, true, 4, {{0, {2, 0}}}}, {3, 6}, "4 vertices of 48 bytes run past"},
      {"a node index of -1 and silent skips", {-1, -1, 0, true, 3, {{0, {2, 0}}}}, {3, 6}, nullptr},
  };
  MeshTestDir dir;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::vector<uint8_t> file = meshTestScene([&](zuPackWriter& w) {
      zuPackWriter::ListScope list(w);
      for (const MeshTestMesh* m : {&good, &row.mesh, &last}) meshTestWriteMesh(w, *m);
    });
    // Every row writes over the same file; the temporary stream below closes it before the actor
    // reads it.
    const std::string stem = dir.path() + "/refused";
    std::ofstream(stem + ".scn", std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    MeshTestBareActor bare(stem);
    // A fresh log for each row, so the count of one warning is not mixed up with earlier rows.
    CapturedLog log;
    std::vector<uint32_t> counts;
    for (const MeshTestBlock& b : meshTestRead(bare.actor())) counts.push_back(b.indexCount);
    // Index counts serve as names: 3 and 6 are the good neighbours, everything between them comes
    // from the row's mesh.
    EXPECT_EQ(counts, row.counts);
    const auto warnings = log.startingWith("<Actor2::readMeshBuffer()>");
    if (!row.warning) {
      EXPECT_TRUE(warnings.empty());
      continue;
    }
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].first, zuLOG_WARN);
    // Looks for a part of the message only and prints the whole of it on failure, since the table
    // leaves out the words around it.
    EXPECT_NE(warnings[0].second.find(row.warning), std::string::npos) << warnings[0].second;
  }
}

// Three files that can't be read to the end, with different results: the older form gives the
// blocks before it, while the damaged and the missing file give none. Each leaves one line in the
// log.
TEST(MeshBufferRead, AnOlderMeshFormStopsTheWalkAndADamagedOrMissingFileCallsNothing) {
  MeshTestDir dir;
  const std::vector<uint8_t> file = meshTestScene([](zuPackWriter& w) {
    zuPackWriter::ListScope list(w);
    meshTestWriteMesh(w, {0, 0, 0, true, 3, {{0, {3, 0}}}});
    const uint8_t header[16] = {};
    // A blob where a dictionary is expected marks the older form. Its 16 bytes are all zero; the
    // kind of the value is what counts here.
    w.writeBlob(header, sizeof header);
    meshTestWriteMesh(w, {0, 0, 0, true, 3, {{0, {6, 0}}}});
  });
  const std::string stem = dir.path() + "/older";
  std::ofstream(stem + ".scn", std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  {
    MeshTestBareActor bare(stem);
    CapturedLog log;
    const std::vector<MeshTestBlock> blocks = meshTestRead(bare.actor());
    // Just the mesh before the blob comes through. The one after it is good as well but is not
    // reached, unlike in the test above, where the walk goes on.
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].indexCount, 3u);
    EXPECT_EQ(log.count(zuLOG_WARN, "旧仕様のモデルバイナリです。コンバートし直してください " + stem + ".scn"), 1);
  }
  {
    // A damaged pack: its node list says three nodes and holds two. Nothing is called, with one line.
    std::vector<uint8_t> damaged = file;
    const zuPackVar root = zuPackVar::fromBytes(damaged.data(), damaged.size());
    // Points into the damaged vector itself, which is what makes the subtraction below give an
    // offset into the file.
    const uint8_t* nodes = root.find(zuKey("nodes")).valuePosition();
    // The writer's list token: LIST32, then its count as four bytes, lowest first.
    ASSERT_EQ(nodes[0], 0xA9);
    // Makes sure the byte about to be changed really is the count, so a change of the pack format
    // fails here and not in a confusing way later.
    ASSERT_EQ(nodes[1], 2);
    // One byte past the token is the lowest byte of the count, so the list now claims 3 entries.
    // The bytes after it stay as they were.
    damaged[size_t(nodes - damaged.data()) + 1] = 3;
    std::ofstream(stem + ".scn", std::ios::binary).write(reinterpret_cast<const char*>(damaged.data()),
                                                          std::streamsize(damaged.size()));
    MeshTestBareActor bare(stem);
    CapturedLog log;
    // Empty even though the meshes are untouched: the damage in the node list is enough to reject
    // the whole file.
    EXPECT_TRUE(meshTestRead(bare.actor()).empty());
    EXPECT_EQ(log.startingWith("<DEBUG_ASSERT>").size(), 1u);
  }
  {
    MeshTestBareActor bare(dir.path() + "/missing");
    CapturedLog log;
    EXPECT_TRUE(meshTestRead(bare.actor()).empty());
    EXPECT_EQ(log.count(zuLOG_ERROR, "<failed to load actor> '" + dir.path() + "/missing.scn'"), 1);
  }
}

}  // namespace

#if defined(TOV_RODUVA)

// The game's build declares no tov::Mesh: the name below is found only because this file lends one.
namespace meshTestProbe {
// Reached through the using-directive in tov. A qualified lookup of tov::Mesh uses that directive
// only when tov declares no such name itself.
struct Mesh {
  static constexpr bool kLentByTheTest = true;
};
}  // namespace meshTestProbe
namespace tov {
using namespace ::meshTestProbe;
}  // namespace tov
// If the build did declare a tov::Mesh, that type would hide the lent one. It has no such member,
// so the compiler would stop here.
static_assert(tov::Mesh::kLentByTheTest, "the TOV_RODUVA build declares a tov::Mesh");

#else  // the full build

#include "runtime/tov/src/tov_mesh.h"
#include "zu/amf/collisionpiece.h"
#include "zu/amf/jointpiece.h"
#include "zu/amf/scenemanager.h"
#include "zu/foundation/configmanager.h"
#include "zu/gfx/materialbase.h"
#include "zu/gfx/mesh.h"
#include "zu/phy/shape.h"
#include "zu/tov/physics.h"
#include "runtime/tov/src/tov_packcursor.h"

namespace {

using zu::sg::zuNode;

// The baked obstacle set loaded as an actor from a workspace of its own, with a physics world and
// the group table ("player" is bit 4).
class MeshApiTest : public amf::testing::ActorSceneTest {
protected:
  // The order matters: the group table and the scene file must be in place before the actor is
  // created, and the physics world before any body is asked for. The ASSERT at the end keeps a
  // test from running without its node.
  void SetUp() override {
    ws_.write("tov.conf", "collisionGroup:\n  player: {groupIndex: 4}\n", true);
    config_ = std::make_unique<zuConfigManager>("wsconfig://tov.conf.zpk");
    std::filesystem::copy_file(std::filesystem::path(QEL_BAKED_SCENES_DIR) / "obstacle_set.scn", ws_.path("obstacle_set.scn"));
    ActorSceneTest::SetUp();
    manager_ = std::make_unique<zu::amf::zuSceneManager>();
    manager_->setupPhysics(nullptr, true);
    node_ = zuActorPiece::createActorNode("ws://obstacle_set");
    ASSERT_TRUE(node_);
  }
  // Undoes SetUp from the end: the node goes while its scene manager still exists, and the
  // configuration goes last. It also runs after a failed SetUp, hence the check for a missing
  // node.
  void TearDown() override {
    if (node_) node_->destroy();
    node_ = nullptr;
    manager_.reset();
    ActorSceneTest::TearDown();
    config_.reset();
  }
  // The mesh on the node of the model's top node `name`.
  tov::Mesh* mesh(const char* name) {
    // Gives null both for an unknown node name and for a node without a mesh, so tests can check
    // one pointer for either.
    zuNode* n = node_->getNodeByPath(name);
    zu::gfx::scene::zuMesh* m = n ? n->getPiece<zu::gfx::scene::zuMesh>() : nullptr;
    return m ? reinterpret_cast<tov::Mesh*>(static_cast<zuMatter*>(m)) : nullptr;
  }
  // Reverses the cast of mesh() step by step: back to the zuMatter base first, then down to the
  // engine's type.
  static zu::gfx::scene::zuMesh* engineMesh(tov::Mesh* m) {
    return static_cast<zu::gfx::scene::zuMesh*>(reinterpret_cast<zuMatter*>(m));
  }
  static zu::amf::zuCollisionPiece* bodyPiece(tov::RigidBody* b) {
    return static_cast<zu::amf::zuCollisionPiece*>(reinterpret_cast<zuMatter*>(b));
  }
  // Includes the w of both corners, so the comparison also fixes them at 1.
  static std::vector<float> corners(const zuAABB& box) {
    return {box.min.x, box.min.y, box.min.z, box.min.w, box.max.x, box.max.y, box.max.z, box.max.w};
  }

  // Declared first and therefore destroyed last, so the folder outlasts the members that may use
  // its files.
  TempWorkspace ws_;
  std::unique_ptr<zuConfigManager> config_;
  std::unique_ptr<zu::amf::zuSceneManager> manager_;
  zuGrab<zuNode> node_;
};

TEST_F(MeshApiTest, BoundsAreInMetresAndVisibilityFollowsTheModelNode) {
  ASSERT_NE(mesh("wall"), nullptr);
  // The wall is 2 wide, 2 high and 1 deep and stands on y = 0. The box and placement of its rigid
  // body are worked out from these same numbers further down.
  EXPECT_EQ(corners(mesh("wall")->boundingBox()), std::vector<float>({-1, 0, -0.5f, 1, 1, 2, 0.5f, 1}));
  EXPECT_EQ(corners(mesh("crate")->boundingBox()), std::vector<float>({-0.005f, -0.005f, -0.005f, 1, 0.005f, 0.005f, 0.005f, 1}));

  tov::Mesh* wall = mesh("wall");
  zu::gfx::scene::zuHierarchyNode* node = engineMesh(wall)->node();
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(wall->visibility());
  wall->setVisibility(false);
  EXPECT_FALSE(wall->visibility());
  // The setter changes the node's own flag, which is kept apart from the visibility that results
  // from the nodes above.
  EXPECT_EQ(node->ownVisibility(), 0);
  wall->setVisibility(true);
  EXPECT_TRUE(wall->visibility());
  // The effective visibility: a hidden node's own flag stays set while the node is hidden from above.
  node->propagateVisibility(0);
  EXPECT_FALSE(wall->visibility());
  EXPECT_EQ(node->ownVisibility(), 1);
}

TEST_F(MeshApiTest, PlacementGoesThroughTheJointAndParametersReachTheMeshsMaterials) {
  tov::Mesh* crate = mesh("crate");
  zu::amf::zuJointPiece* joint = engineMesh(crate)->owner()->getPiece<zu::amf::zuJointPiece>();
  ASSERT_NE(joint, nullptr);
  // The translation (4, 5, 6) is in the last row, the same layout the engine's matrix uses, so
  // both can be compared element by element.
  const tov::Matrix placed{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1}};
  crate->setWorldMatrix(placed);
  // Read from the joint and not from the mesh: the call must have moved the node's joint, not kept
  // a matrix of its own.
  const zu::sg::zuMatrix jointWorld = joint->worldMatrix();
  EXPECT_EQ(std::vector<float>(jointWorld.m, jointWorld.m + 16), std::vector<float>(placed.m, placed.m + 16));
  const tov::Matrix read = crate->worldMatrix();
  EXPECT_EQ(std::vector<float>(read.m, read.m + 16), std::vector<float>(placed.m, placed.m + 16));

  zu::gfx::scene::zuMaterialBase* crateMaterial = engineMesh(crate)->getMaterial(0);
  zu::gfx::scene::zuMaterialBase* wallMaterial = engineMesh(mesh("wall"))->getMaterial(0);
  ASSERT_NE(crateMaterial, nullptr);
  // Kept so that the end of the test can show that none of the calls on the crate touched the
  // wall.
  const float wallRoughness = wallMaterial->getRoughness();
  // The rows build on each other. The last one names the wall's material, which the crate does not
  // have, so the crate keeps the 0.75 of the row before and does not take 0.125.
  const struct {
    const char* material;
    float value;
    float expected;
  } rows[] = {{"crate_paint", 0.25f, 0.25f}, {nullptr, 0.5f, 0.5f}, {"", 0.75f, 0.75f}, {"wall_paint", 0.125f, 0.75f}};
  for (const auto& row : rows) {
    crate->setMaterialParameter(row.material, "Roughness",
                                tovHostValue(zuPackVar::fromWriter([&](zuPackWriter& w) { w.writeFloat(row.value, zuPackPrecision::FLOAT32); })));
    // An exact comparison works because all the values used are sums of powers of two and survive
    // the 32-bit float unchanged.
    EXPECT_EQ(crateMaterial->getRoughness(), row.expected) << (row.material ? row.material : "null");
  }
  // Another mesh's material is not this mesh's.
  EXPECT_EQ(wallMaterial->getRoughness(), wallRoughness);
}

TEST_F(MeshApiTest, EachMeshFindsTheFirstObstacleEntryNamingItsNode) {
  // Turns the host's value back into the engine's pack value, so the fields can be looked up by
  // key.
  const auto entryOf = [](const tov::PackVar& v) { return tovRawPackValue(v.cursor()); };
  EXPECT_FLOAT_EQ(entryOf(mesh("wall")->obstacle()).find(zuKey("restitution")).toFloat(), 0.75f);
  // The first of the two "crate" items.
  EXPECT_EQ(entryOf(mesh("crate")->obstacle()).find(zuKey("mass")).toInt(), 2);
  // "bare" is named only by an untagged item.
  EXPECT_FALSE(mesh("bare")->obstacle());
}

// Compares three descriptions: one from an empty value, which shows every default, and two from
// entries that override some of them. A setting missing from an entry must come out as it does in
// the empty case.
TEST_F(MeshApiTest, TheBodyDescriptionTakesEachSettingOverItsDefault) {
  const zuPhyCreateRigidBodyArgs wall = tovObstacleBodyArgs(tovRawPackValue(mesh("wall")->obstacle().cursor()));
  const zuPhyCreateRigidBodyArgs crate = tovObstacleBodyArgs(tovRawPackValue(mesh("crate")->obstacle().cursor()));
  const zuPhyCreateRigidBodyArgs none = tovObstacleBodyArgs(zuPackVar());
  // Flattens the description into one list, so a single comparison covers all fields and prints
  // them together on failure.
  const auto fields = [](const zuPhyCreateRigidBodyArgs& a) {
    return std::vector<float>{float(a.group), float(a.mask), a.angularFactor.x, a.angularFactor.y, a.angularFactor.z,
                              a.mass, a.friction, a.rollingFriction, a.linearDamping, a.angularDamping, a.restitution,
                              a.gravityScale};
  };
  // The defaults in the order of the lambda: group bit 0, a mask with every bit set, free rotation
  // on all axes, mass 0, and then friction, damping, restitution and gravity scale.
  EXPECT_EQ(fields(none), std::vector<float>({1, -1, 1, 1, 1, 0, 0.5f, 0.5f, 0.001f, 0.001f, 0.3f, 1}));
  // Group 8 is bit 3. The angular factor 0, 1, 0 leaves only the turn about y, and a restitution
  // of 0.75 replaces 0.3; the rest stays at the defaults.
  EXPECT_EQ(fields(wall), std::vector<float>({8, -1, 0, 1, 0, 0, 0.5f, 0.5f, 0.001f, 0.001f, 0.75f, 1}));
  // Group 0 and "player" (bit 4); mask 6 is bit 6.
  EXPECT_EQ(fields(crate), std::vector<float>({0x11, 0x40, 1, 1, 1, 2, 0.9f, 0.1f, 0.25f, 0.5f, 0.3f, 0.5f}));
  EXPECT_EQ(crate.getKind(), 2);
}

// A number names a bit, so 3 gives 1 << 3 = 0x8. A plain 0 gives no bit, while a 0 inside a list
// does give bit 0. The number wraps at 32, so 33 gives bit 1, and a string goes through the group
// table. Floats and booleans give nothing.
TEST_F(MeshApiTest, CollisionBitsOfEachKindOfValue) {
  const struct {
    zuPackVar value;
    int32_t bits;
  } rows[] = {
      {zuPackVar::fromWriter([](zuPackWriter& w) { w.writeInt(3); }), 0x8},
      {zuPackVar::fromWriter([](zuPackWriter& w) { w.writeInt(0); }), 0},
      {zuPackVar::fromWriter([](zuPackWriter& w) { w.writeUInt(33); }), 0x2},
      {zuPackVar::fromWriter([](zuPackWriter& w) { w.writeString("player"); }), 0x10},
      {zuPackVar::fromWriter([](zuPackWriter& w) { w.writeFloat(1.0f, zuPackPrecision::FLOAT32); }), 0},
      {zuPackVar::fromWriter([](zuPackWriter& w) { w.writeBool(true); }), 0},
      {zuPackVar::fromWriter([](zuPackWriter& w) {
         // The list joins its items with OR: bit 0, bit 4 for "player" and bit 31 make 0x80000011,
         // which is negative as a signed 32-bit number.
         zuPackWriter::ListScope l(w);
         w.writeInt(0);
         w.writeString("player");
         w.writeInt(31);
       }),
       int32_t(0x80000011u)},
  };
  for (const auto& row : rows) EXPECT_EQ(tovObstacleBits(row.value), row.bits) << &row - rows;
}

// Follows one wall from having no body to having exactly one, and checks the shape against the
// mesh's bounds.
TEST_F(MeshApiTest, CreateRigidBodyMakesAnActiveBoxOfTheBoundsOnce) {
  tov::Mesh* wall = mesh("wall");
  // Asking for the body does not make one; that is left to createRigidBody.
  EXPECT_EQ(wall->getRigidBody(), nullptr);
  tov::RigidBody* body = wall->createRigidBody();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(wall->getRigidBody(), body);
  EXPECT_EQ(bodyPiece(body)->owner(), engineMesh(wall)->owner());
  EXPECT_EQ(body->getGroup(), 0x8);
  EXPECT_EQ(body->getMask(), -1);
  EXPECT_TRUE(body->isActive());
  zuPhyShape* shape = bodyPiece(body)->getShape();
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->getShapeType(), zuPHY_SHAPE_BOX);
  // Full edge lengths, not halves: the bounds run from (-1, 0, -0.5) to (1, 2, 0.5), which gives
  // 2, 2 and 1.
  EXPECT_EQ(std::vector<float>({shape->size().x, shape->size().y, shape->size().z}), std::vector<float>({2, 2, 1}));
  // The box is centred on its own origin while the wall stands on y = 0, so it is shifted to the
  // middle of the bounds, (0, 1, 0).
  const zu::sg::zuMatrix& place = shape->localTransform();
  EXPECT_EQ(std::vector<float>(place.m, place.m + 16), std::vector<float>({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1}));

  // The second call finds the body without reading the entry again.
  EXPECT_EQ(wall->createRigidBody(), body);
  // Counts through the whole list of pieces, because getPiece would hide a second body behind the
  // first.
  int bodies = 0;
  for (zu::sg::zuPiece* p = engineMesh(wall)->owner()->firstPiece(); p; p = p->next())
    bodies += zuMatter::cast<zu::amf::zuRigidBodyPiece>(p) != nullptr;
  EXPECT_EQ(bodies, 1);
}

// Three refusals with a message each: no matching entry, a bad mask and a bad group. Every mesh is
// checked to exist first, so a null body can't come from a missing node.
TEST_F(MeshApiTest, EntriesThatGiveNoBodyAreRefusedWithTheirWarning) {
  const struct {
    const char* mesh;
    const char* line;
  } rows[] = {{"bare", "メタに合致する!Obstacleがありません(%s)"},
              {"nomask", "!Obstacleのmaskが不正値です(%s)"},
              {"badgroup", "!Obstacleのgroupが不正値です(%s)"}};
  for (const auto& row : rows) {
    tov::Mesh* m = mesh(row.mesh);
    ASSERT_NE(m, nullptr) << row.mesh;
    CapturedLog log;
    EXPECT_EQ(m->createRigidBody(), nullptr) << row.mesh;
    char expected[256];
    // The row's text is the format, and its %s takes the path of the mesh, so the warning must
    // name the mesh it is about.
    std::snprintf(expected, sizeof expected, row.line, engineMesh(m)->path().str());
    EXPECT_EQ(log.count(zuLOG_WARN, expected), 1) << expected;
    // Nothing may be left on the node either: the refusal has to come before a collision piece is
    // attached.
    EXPECT_EQ(engineMesh(m)->owner()->getPiece<zu::amf::zuCollisionPiece>(), nullptr) << row.mesh;
  }
}

// A mesh off every node answers its defaults and makes nothing.
TEST(MeshApiDetached, AMeshWithoutANodeAnswersDefaults) {
  // Made directly and never added to a node, so it has neither an owner nor a joint that the calls
  // could use.
  zuGrab<zu::gfx::scene::zuMesh> piece(new zu::gfx::scene::zuMesh);
  tov::Mesh* m = reinterpret_cast<tov::Mesh*>(static_cast<zuMatter*>(piece.get()));
  EXPECT_FALSE(m->visibility());
  // Has nothing to act on; the point is that the call returns and the ones after it still answer.
  m->setVisibility(true);
  const tov::Matrix w = m->worldMatrix();
  // With no node to ask, the world matrix is the identity and not a matrix of zeros.
  EXPECT_EQ(std::vector<float>(w.m, w.m + 16), std::vector<float>({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
  EXPECT_FALSE(m->obstacle());
  EXPECT_EQ(m->getRigidBody(), nullptr);
  EXPECT_EQ(m->createRigidBody(), nullptr);
}

}  // namespace

#endif  // TOV_RODUVA
