// Scene files: the check a file passes before a load, the texture list read ahead of it, and the
// baker's output, against packs assembled here key by key.

#include <gtest/gtest.h>

#include <cfloat>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_resource_util.h"
#include "engine/gfx/tests/gfx_scenefile_util.h"
#include "qel_build_paths.h"
#include "zu/foundation/log.h"
#include "zu/gfx/modelresource.h"
#include "zu/pack/packapi.h"
#include "zu/pack/packstream.h"
#include "zu/pack/packvar.h"
#include "zu/pack/packwriter.h"

namespace {

// A pack file whose root is `tag` on a dictionary holding "version" (when given) and the textures'
// "relative" names.
std::vector<uint8_t> scenePack(const char* tag, std::optional<int64_t> version, const std::vector<std::string>& textures = {}) {
  zuPackWriterInline<256, 16> out;
  zuPackFileHeaderWriter file(out);
  {
    // The inner block ends before file.finish(), so the root dictionary is closed by its scope's
    // destructor first and the header is finished over a complete body.
    zuPackWriter w(&out);
    // The tag is written ahead of the value it marks; here that is the root dictionary opened on
    // the next line.
    w.setTag(zuKey(tag));
    zuPackWriter::DictScope root(w);
    // Without a version the key itself is absent, which the check reports as version 0.
    if (version) {
      w.writeKey(zuKey("version"));
      w.writeInt(*version);
    }
    // With no textures the "textures" key is left out, rather than written with an empty list.
    if (!textures.empty()) {
      w.writeKey(zuKey("textures"));
      zuPackWriter::ListScope list(w);
      for (const std::string& t : textures) {
        // Closes at the end of each pass, so every texture is a dictionary of its own in the list.
        zuPackWriter::DictScope d(w);
        w.writeKey(zuKey("relative"));
        w.writeString(t.c_str());
      }
    }
  }
  file.finish();
  // Copied out because the writer's storage ends with this function.
  return std::vector<uint8_t>(out.data(), out.data() + out.position());
}

// A file that cannot be opened gives an empty vector, not an error, so callers assert that the
// result is not empty before they use it.
std::vector<uint8_t> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// One input to the check with its verdict and, for a named call, the log line expected.
struct CheckCase {
  const char* what;
  std::vector<uint8_t> bytes;
  bool accepted;
  int level;            // level of the one line logged with a name; -1: nothing logged
  std::string line;
};

TEST(SceneFileCheck, VersionsTagsAndRetiredFormat) {
  // The fifth byte is 25, the supported version, yet the file must still be refused: the old
  // format is recognised by its start, and its version does not help it.
  std::vector<uint8_t> retired = {'S', 'C', 'N', 0, 25, 0, 0, 0};
  std::vector<uint8_t> garbage(64, 0xA5);
  const std::vector<CheckCase> cases = {
      {"version 25", scenePack("Scene", 25), true, -1, ""},
      {"version 26", scenePack("Scene", 26), true, zuLOG_DEBUG, "<scn(m)> 最新のバージョンではない(this:26 != current:25)"},
      {"version 24", scenePack("Scene", 24), false, zuLOG_ERROR, "<scn(m)> バイナリが古すぎる(this:24 < supported:25)"},
      {"no version", scenePack("Scene", std::nullopt), false, zuLOG_ERROR, "<scn(m)> バイナリが古すぎる(this:0 < supported:25)"},
      // 281 is 25 in its low byte; the whole number is not a version.
      {"version 281", scenePack("Scene", 281), false, zuLOG_ERROR, "<scn(m)> バージョンが不正です(this:281)"},
      {"retired format", retired, false, zuLOG_ERROR, "<scn(m)> 旧形式のモデルバイナリはサポートされていません(no zupack)"},
      {"root tag Node", scenePack("Node", 25), false, zuLOG_ERROR, "<scn(m)> モデルバイナリではありません(head)"},
      {"not a pack", garbage, false, zuLOG_ERROR, "<scn(m)> モデルバイナリではありません(head)"},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.what);
    {
      // Lives only in this block, so the capture for the named call has ended before the quiet one
      // below starts.
      CapturedLog log;
      EXPECT_EQ(zuModelResource::checkBinarySource(c.bytes.data(), c.bytes.size(), "m"), c.accepted);
      // Only lines with the scene prefix count; anything else logged meanwhile does not affect the
      // case.
      const auto lines = log.startingWith("<scn(");
      if (c.level < 0) {
        EXPECT_TRUE(lines.empty());
      } else {
        // Has to be an ASSERT, since lines[0] is read next and would not exist in an empty list.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].first, c.level);
        EXPECT_EQ(lines[0].second, c.line);
      }
    }
    // The same bytes with a null name: the verdict must not change, but no scene line may be
    // logged.
    CapturedLog quiet;
    EXPECT_EQ(zuModelResource::checkBinarySource(c.bytes.data(), c.bytes.size(), nullptr), c.accepted);
    EXPECT_TRUE(quiet.startingWith("<scn(").empty());
  }
}

// A cut file is refused unless the cut took only what follows the whole root value (the closing
// marker of the top level): no cut makes a file read as a different one.
TEST(SceneFileCheck, TruncatedFilesAreRefusedOrWhole) {
  const std::vector<uint8_t> whole = scenePack("Scene", 25, {"a.dds", "b.dds"});
  int accepted = 0;
  // Tries each length from 0 to one byte short of the whole file; the whole file itself is not
  // among them.
  for (size_t size = 0; size < whole.size(); ++size) {
    // A vector of just the cut bytes, so a reader that trusts a stored length does not find the
    // rest of the file behind the cut.
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + ptrdiff_t(size));
    if (!zuModelResource::checkBinarySource(cut.data(), cut.size(), nullptr)) continue;
    ++accepted;
    // An accepted cut must still list both textures. The names point into cut, so they are good
    // only for this pass of the loop.
    const std::vector<const char*> names = zuModelResource::listTextures(cut.data(), cut.size());
    ASSERT_EQ(names.size(), 2u) << size;
    EXPECT_STREQ(names[1], "b.dds");
  }
  // At most one length may pass. Two or more would mean that a cut inside the root value had been
  // taken for a whole file.
  EXPECT_LE(accepted, 1);
}

TEST(SceneFileTextures, DistinctNamesInOrderOfFirstUse) {
  // Five names give four: the second "b.dds" is dropped, while "B.dds" stays because names are
  // compared with their case. A movie is listed like any other texture.
  const std::vector<uint8_t> file = scenePack("Scene", 25, {"b.dds", "a.dds", "b.dds", "B.dds", "clip.MP4"});
  const std::vector<const char*> names = zuModelResource::listTextures(file.data(), file.size());
  ASSERT_EQ(names.size(), 4u);
  EXPECT_STREQ(names[0], "b.dds");
  EXPECT_STREQ(names[1], "a.dds");
  EXPECT_STREQ(names[2], "B.dds");
  EXPECT_STREQ(names[3], "clip.MP4");
  // The names point into the file's own bytes.
  EXPECT_GE(reinterpret_cast<const uint8_t*>(names[0]), file.data());
  // With the line above, this places the name within the half-open range of the file's bytes, so
  // the file buffer must outlive the returned list.
  EXPECT_LT(reinterpret_cast<const uint8_t*>(names[0]), file.data() + file.size());

  // The list is made only for a file that passes the check: version 24 gives an empty list and one
  // error line, not the names it holds.
  const std::vector<uint8_t> old = scenePack("Scene", 24, {"a.dds"});
  CapturedLog log;
  EXPECT_TRUE(zuModelResource::listTextures(old.data(), old.size()).empty());
  EXPECT_EQ(log.count(zuLOG_ERROR, "checkBinarySource(fileBuffer, nullptr)"), 1);
}

TEST(SceneFileTextures, MovieNames) {
  // The last extension decides, in either case: "dir/a.Mp4" is a movie and "a.mp4.dds" is not. A
  // bare "mp4" has no dot and so no extension, and empty or null names are simply not movies.
  const struct {
    const char* name;
    bool movie;
  } cases[] = {{"a.mov", true}, {"a.AVI", true}, {"dir/a.Mp4", true}, {"a.mp4.dds", false},
               {"a.png", false}, {"mp4", false}, {"", false}, {nullptr, false}};
  for (const auto& c : cases) EXPECT_EQ(isMovieFile(c.name), c.movie) << (c.name ? c.name : "(null)");
}

// The baked cube, blob and keyed forms: the check passes silently, and the records the baker wrote
// read back at the format's offsets.
TEST(SceneFileBaked, CubeInBothMeshForms) {
  const std::filesystem::path dir = QEL_BAKED_SCENES_DIR;
  const std::vector<uint8_t> blobForm = readFile(dir / "cube.scn");
  const std::vector<uint8_t> dictForm = readFile(dir / "dict" / "cube.scn");
  ASSERT_FALSE(blobForm.empty());
  ASSERT_FALSE(dictForm.empty());
  // Both forms must give the same answers here; the way meshes are stored does not show in the
  // check or in the texture list.
  for (const auto* file : {&blobForm, &dictForm}) {
    CapturedLog log;
    ASSERT_TRUE(zuModelResource::checkBinarySource(file->data(), file->size(), "cube"));
    EXPECT_TRUE(log.startingWith("<scn(").empty());
    const std::vector<const char*> textures = zuModelResource::listTextures(file->data(), file->size());
    ASSERT_EQ(textures.size(), 1u);
    EXPECT_STREQ(textures[0], "cube.dds");
  }

  // A zuPackVar reads from the file's bytes, so blobForm has to stay alive and unchanged while
  // root and the values found in it are used.
  const zuPackVar root = zuPackVar::fromBytes(blobForm.data(), blobForm.size());
  const zuPackVar mesh = root.find(zuKey("meshes")).at(0);
  ASSERT_TRUE(mesh.isBlob());
  // The exact size makes the two copies below stay inside the blob: one header, then one draw
  // block directly after it.
  ASSERT_EQ(mesh.size(), int64_t(sizeof(zuMeshHeader) + sizeof(zuDrawBlock)));
  zuMeshHeader header;
  zuDrawBlock block;
  // Copied out rather than cast, so the blob need not be aligned for the struct.
  std::memcpy(&header, mesh.blobData(), sizeof header);
  std::memcpy(&block, static_cast<const uint8_t*>(mesh.blobData()) + sizeof header, sizeof block);
  // A cube with separate vertices for each face: 6 faces of 4 corners are 24 vertices, and 6 faces
  // of 2 triangles are the 36 indices checked below.
  EXPECT_EQ(header.vertexCount, 24u);
  EXPECT_EQ(header.vertexFormat, 0);
  EXPECT_EQ(header.vStreamIndex, 0);
  EXPECT_EQ(header.drawBlockCount, 1);
  // 255 in the file is read by a mesh element as level 0, as the HeaderFields test shows.
  EXPECT_EQ(header.lod, 255);
  EXPECT_FLOAT_EQ(header.aabbMin[0], -0.5f);
  EXPECT_FLOAT_EQ(header.aabbMax[2], 0.5f);
  EXPECT_EQ(block.materialIndex, 0u);
  EXPECT_EQ(block.iStreamIndex, 0);
  EXPECT_EQ(block.indexCount, 36u);

  const zuPackVar vertices = root.find(zuKey("vertices")).at(0);
  EXPECT_EQ(vertices.tag().hash, zuScene::kTagVertexBuffer);
  EXPECT_EQ(vertices.find(zuKey("format")).toInt(-1), int(zuScene::VertexFormat::MIXED));
  // 24 vertices of 48 bytes, the stride of vertex format 0 that the mesh header names; the stream
  // itself is marked MIXED.
  EXPECT_EQ(vertices.find(zuKey("data")).size(), 24 * 48);
  const zuPackVar indices = root.find(zuKey("indices")).at(0);
  EXPECT_EQ(indices.size(), 36);
  // The indices must be stored unsigned, because a load refuses a signed array.
  EXPECT_EQ(indices.subtype(), zuPackSubTypes::UINT);

  const zuPackVar material = root.find(zuKey("materials")).at(0);
  // The smallest whole record: one of 567 bytes is refused by a load. The fixed offsets read below
  // all lie inside these 568 bytes.
  ASSERT_EQ(material.size(), 568);
  const uint8_t* record = static_cast<const uint8_t*>(material.blobData());
  EXPECT_EQ(record[256], 1);
  int32_t albedo, id;
  std::memcpy(&albedo, record + 448, 4);
  std::memcpy(&id, record + 536, 4);
  EXPECT_EQ(albedo, 0);
  EXPECT_EQ(id, 0);

  const zuPackVar node = root.find(zuKey("nodes")).at(0);
  EXPECT_EQ(node.tag().hash, zuScene::kTagNode);
  EXPECT_STREQ(node.find(zuKey("name")).toString(), "cube");

  // The keyed form must carry the same numbers as the blob form, under names instead of offsets.
  // keyed reads from dictForm's bytes, so it may outlive the temporary root it was found through.
  const zuPackVar keyed = zuPackVar::fromBytes(dictForm.data(), dictForm.size()).find(zuKey("meshes")).at(0);
  ASSERT_TRUE(keyed.isDict());
  EXPECT_EQ(keyed.find(zuKey("vertexCount")).toUInt(), 24u);
  EXPECT_EQ(keyed.find(zuKey("drawblocks")).at(0).find(zuKey("indexCount")).toUInt(), 36u);

  // The texture went out as an uncompressed DDS of the 8 x 8 checker (the engine's DX10 form), in
  // sRGB with its levels of 8, 4, 2 and 1 texels a side.
  const std::vector<uint8_t> dds = readFile(dir / "cube.dds");
  // 128 bytes are the DDS magic and header and 20 the DX10 extension; then come 64 + 16 + 4 + 1 =
  // 85 texels of 4 bytes, 488 bytes in all.
  ASSERT_EQ(dds.size(), 128u + 20 + (64 + 16 + 4 + 1) * 4);
  EXPECT_EQ(std::memcmp(dds.data(), "DDS ", 4), 0);
  // The pixel format's four-character code sits at byte 84; "DX10" there says that the extension
  // header follows at byte 128.
  EXPECT_EQ(std::memcmp(dds.data() + 84, "DX10", 4), 0);
  // The low byte of the extension's DXGI format: 29 is R8G8B8A8_UNORM_SRGB.
  EXPECT_EQ(dds[128], 29);
}


// ---- loading ----

using gfx::testing::key;
using gfx::testing::listOf;
using gfx::testing::meshBlob;
using gfx::testing::meshHeader;
using gfx::testing::nodeEntry;
using gfx::testing::sceneFile;
using gfx::testing::SectionWriter;
using gfx::testing::vertexEntry;

using gfx::testing::RecordingServices;

// A device test with recording services, for loads that make real streams and textures on the
// software GPU.
class ModelResourceTest : public gfx::testing::GfxDeviceTest {
protected:
  void SetUp() override {
    // The base has to run first, since the services are built on its device_.
    GfxDeviceTest::SetUp();
    services_ = std::make_unique<RecordingServices>(device_);
  }
  // The fixed name "test.scn" turns up in the log lines that the refusal tests look for.
  bool load(zuModelResource& r, const std::vector<uint8_t>& file) {
    return r.load(device_, "test.scn", file.data(), file.size(), *services_);
  }
  std::unique_ptr<RecordingServices> services_;
};

TEST_F(ModelResourceTest, NodesAndJointGroups) {
  // Gives a section of n names, "group0" upwards, so a test can choose a count under or over the
  // limit of 32.
  const auto groups = [](size_t n) {
    return listOf(n, [](zuPackWriter& w, size_t i) { w.writeString(("group" + std::to_string(i)).c_str()); });
  };
  const auto nodeWithGroup = [](int64_t group) {
    // Captures the number by value, because the writer runs later, when the file is assembled and
    // this call has returned.
    return [group](zuPackWriter& w) {
      key(w, "jointGroup");
      w.writeInt(group);
    };
  };
  // Node 0 (uid 10) is in group 3; node 1 (uid 11, child of 10) inherits; node 2 names group 40.
  const SectionWriter nodes = listOf(3, [&](zuPackWriter& w, size_t i) {
    if (i == 0) nodeEntry(w, 0, 10, 0, [&](zuPackWriter& w) {
        nodeWithGroup(3)(w);
        key(w, "name");
        w.writeString("root");
        key(w, "layer");
        w.writeString("Default");
        key(w, "cullMask");
        w.writeString("mask");
        key(w, "children");   // an integer array reads as a list of integers does
        const int64_t children[] = {11, 12};
        w.writeIntArray(children, 2);
      });
    // -1 names no group, which is allowed and silent; the node takes group 3 from its parent, uid
    // 10.
    if (i == 1) nodeEntry(w, 1, 11, 10, nodeWithGroup(-1));
    // 40 is not one of the four groups, so it is dropped with a warning and the node also ends in
    // group 3 through its parent.
    if (i == 2) nodeEntry(w, 2, 12, 10, nodeWithGroup(40));
  });
  {
    zuModelResource r;
    CapturedLog log;
    ASSERT_TRUE(load(r, sceneFile({{"jointGroups", groups(4)}, {"nodes", nodes}})));
    ASSERT_EQ(r.nodeHeaders().size(), 3u);
    EXPECT_EQ(r.nodeHeaders()[0].jointGroup, 3);
    EXPECT_EQ(r.nodeHeaders()[1].jointGroup, 3);
    EXPECT_EQ(r.nodeHeaders()[2].jointGroup, 3);
    // One warning for three nodes: only node 2 gave a bad number.
    EXPECT_EQ(log.count(zuLOG_WARN, "ジョイントグループ指定が何かおかしい（コンバータバグの可能性があります）"), 1);
    const zuNodeHeader& root = r.nodeHeaders()[0];
    EXPECT_STREQ(root.text(root.name), "root");
    EXPECT_STREQ(root.text(root.layer), "Default");
    EXPECT_STREQ(root.text(root.cullMask), "mask");
    EXPECT_EQ(root.flags, 0x40u);
    EXPECT_EQ(root.childCount, 2);
    EXPECT_EQ(root.children, (std::vector<uint32_t>{11, 12}));
    EXPECT_EQ(r.findJointGroup(zuInternedString("group2")), 2);
    // The four groups are 0 to 3; an index on either side of them gives the empty name instead of
    // a read outside the list.
    EXPECT_EQ(r.getJointGroupName(-1).hash(), 0u);
    EXPECT_EQ(r.getJointGroupName(4).hash(), 0u);
  }
  {
    zuModelResource r;
    ASSERT_TRUE(load(r, sceneFile({{"nodes", nodes}})));
    // Without a group list the root's 3 is out of range too, so there is nothing to inherit and
    // the child gets 255.
    EXPECT_EQ(r.nodeHeaders()[1].jointGroup, 255);
  }
  {
    zuModelResource r;
    CapturedLog log;
    // 33 groups are one too many: the whole list is dropped with an error, yet the load goes on
    // and the nodes fall back to 255.
    ASSERT_TRUE(load(r, sceneFile({{"jointGroups", groups(33)}, {"nodes", nodes}})));
    EXPECT_TRUE(r.jointGroups().empty());
    EXPECT_EQ(log.count(zuLOG_ERROR, "ジョイントグループが多すぎます(max:32 < this:33)"), 1);
    EXPECT_EQ(r.nodeHeaders()[1].jointGroup, 255);
  }
}

// A node's group is one of the file's groups (0 to count - 1) or none (-1); any other number is
// refused with the converter warning and the node takes its parent's group (255 without one).
TEST_F(ModelResourceTest, AJointGroupIsOneOfTheGroupsOrNone) {
  const SectionWriter groups =
      listOf(4, [](zuPackWriter& w, size_t i) { w.writeString(("group" + std::to_string(i)).c_str()); });
  // The rows stand at the edges for four groups: 0 and 3 are the first and last valid numbers, 4
  // is one past them, -1 is none without a warning, and -2 is below it and warns.
  const struct {
    int64_t group;
    int jointGroup;
    int warnings;
  } rows[] = {{0, 0, 0}, {3, 3, 0}, {4, 255, 1}, {-1, 255, 0}, {-2, 255, 1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.group);
    const SectionWriter nodes = listOf(1, [&](zuPackWriter& w, size_t) {
      // The only node in the file, so no parent can supply a group and a refused number shows as
      // 255.
      nodeEntry(w, 0, 10, 0, [&](zuPackWriter& w) {
        key(w, "jointGroup");
        w.writeInt(row.group);
      });
    });
    zuModelResource r;
    CapturedLog log;
    ASSERT_TRUE(load(r, sceneFile({{"jointGroups", groups}, {"nodes", nodes}})));
    ASSERT_EQ(r.nodeHeaders().size(), 1u);
    EXPECT_EQ(r.nodeHeaders()[0].jointGroup, row.jointGroup);
    EXPECT_EQ(log.count(zuLOG_WARN, "ジョイントグループ指定が何かおかしい（コンバータバグの可能性があります）"), row.warnings);
  }
}

TEST_F(ModelResourceTest, MeshesStreamsAndMaterials) {
  // Material IDs 5, 6 and 7 at positions 0, 1 and 2, so an ID can never be mistaken for a
  // position. Only the middle record has shader type 0.
  const SectionWriter materials = listOf(3, [](zuPackWriter& w, size_t i) {
    const std::vector<uint8_t> rec = gfx::testing::materialRecord(i == 2 ? 7 : int32_t(5 + i), i == 1 ? 0 : 2, {1, 2, 3}, {4});
    w.writeBlob(rec.data(), uint32_t(rec.size()));
  });
  const SectionWriter vertices = listOf(2, [](zuPackWriter& w, size_t i) {
    // Stream 0 is structured with a 60-byte stride. Stream 1 is raw: its 480 bytes are exactly 10
    // vertices of 48 bytes, the count that the blob meshes give.
    if (i == 0) vertexEntry(w, 1, 60, 1, 6000);
    if (i == 1) vertexEntry(w, 4, 0, 0, 480);
  });
  const SectionWriter indices = listOf(2, [](zuPackWriter& w, size_t i) {
    const uint32_t wide[] = {0, 1, 9};   // 32-bit indices, below the meshes' 10 vertices
    const uint32_t narrow[] = {0, 1, 2, 2, 1, 3};
    if (i == 0) w.writeUIntArray(narrow, 6, 2);
    if (i == 1) w.writeUIntArray(wide, 3, 4);
  });
  zuMeshHeader withBlocks = meshHeader();
  withBlocks.vStreamIndex = 1;
  withBlocks.vertexFormat = 0;
  withBlocks.vertexCount = 10;
  withBlocks.lod = 2;
  // One nonzero byte is enough for a real instance ID; sixteen zeros mean that a mesh has none.
  const uint8_t id[16] = {9};
  // Six meshes: 0 is bare, 1 has the varied draw blocks, 2 is in keyed form, and 3 to 5 share an
  // instance ID.
  const SectionWriter meshes = listOf(6, [&](zuPackWriter& w, size_t i) {
    zuMeshHeader h = withBlocks;
    if (i >= 3) std::memcpy(h.instanceID, id, 16);
    if (i == 0) meshBlob(w, meshHeader(), {});
    // Each block is material ID, index stream, index count, index offset. Block 0 names neither a
    // material nor a stream; 42 is no material's ID; 7 is found at position 2 with stream 1; 6 is
    // found at position 1, but stream 5 does not exist.
    if (i == 1) meshBlob(w, h, {{0xFFFFFFFF, -1, 0, 0}, {42, 0, 6, 0}, {7, 1, 3, 0}, {6, 5, 3, 0}});
    // The same kind of mesh by keys. Format 1 has a 60-byte stride, so its 100 vertices fill
    // stream 0 exactly. Its block has no index stream and names material ID 5, at position 0.
    if (i == 2) {
      zuPackWriter::DictScope d(w);
      key(w, "lod");
      w.writeInt(0);
      key(w, "vStreamIndex");
      w.writeInt(0);
      key(w, "vertexFormat");
      w.writeInt(1);
      key(w, "vertexCount");
      w.writeUInt(100);
      key(w, "drawblocks");
      zuPackWriter::ListScope blocks(w);
      zuPackWriter::DictScope b(w);
      key(w, "materialIndex");
      w.writeUInt(5);
    }
    if (i >= 3) meshBlob(w, h, {{5, 0, 6, 0}});
  });
  zuModelResource r;
  CapturedLog log;
  ASSERT_TRUE(load(r, sceneFile({{"materials", materials}, {"vertices", vertices}, {"indices", indices}, {"meshes", meshes}})));
  // Records: the shader type 0 becomes 1, tails kept.
  ASSERT_EQ(r.getMaterialElementCount(), 3u);
  EXPECT_EQ(r.getMaterialElement(1)->shaderType(), 1);
  EXPECT_EQ(r.getMaterialElement(0)->shaderType(), 2);
  EXPECT_EQ(r.getMaterialElement(2)->tail1, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(r.getMaterialElement(2)->tail2, (std::vector<uint8_t>{4}));
  // Streams: 6000 bytes of 60-byte vertices are 100 structured elements; the raw stream is bytes.
  EXPECT_EQ(r.getVertexStream(0)->desc().elementSize, 60u);
  EXPECT_EQ(r.getVertexStream(0)->desc().elementCount, 100u);
  EXPECT_EQ(r.getVertexStream(1)->desc().elementSize, 1u);
  EXPECT_EQ(r.getVertexStream(1)->desc().elementCount, 480u);
  EXPECT_EQ(r.getIndexStream(0)->stride(), 2u);
  EXPECT_EQ(r.getIndexStream(1)->stride(), 4u);

  // A mesh without draw blocks loads; it simply has no materials and no vertex buffer.
  const zuMeshElement* bare = r.getMeshElement(0);
  EXPECT_EQ(bare->getMaterialCount(), 0u);
  EXPECT_EQ(bare->vertexBuffer(), nullptr);
  const zuMeshElement* m = r.getMeshElement(1);
  ASSERT_EQ(m->getMaterialCount(), 4u);
  EXPECT_EQ(m->vertexBuffer(), r.getVertexStream(1));
  const struct {
    int32_t material;
    zuIndexBuffer* indices;
  } batches[] = {{-1, nullptr}, {-1, r.getIndexStream(0)}, {2, r.getIndexStream(1)}, {1, nullptr}};
  // The load turns the ID in each block into a position in the material list, with -1 for an ID
  // that is not there.
  for (uint32_t b = 0; b < 4; ++b) {
    EXPECT_EQ(m->getMaterialIndex(b), batches[b].material) << b;
    EXPECT_EQ(m->getIndexBuffer(b), batches[b].indices) << b;
  }
  // Only block 3's missing stream logs this. It leaves that batch without indices and does not
  // fail the load, and the -1 of block 0 is silent.
  EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> drawBlocks[Lj].iStreamIndex < indexBufferArray_.size()"), 1);
  EXPECT_EQ(m->getIndexFormat(2), 40);
  EXPECT_EQ(r.getMeshElement(2)->vertexStride(), 60u);
  EXPECT_EQ(r.getMeshElement(2)->getMaterialIndex(0), 0);
  // Instances: three meshes share one ID; the others have none.
  EXPECT_EQ(r.getMeshElement(1)->instanceCount(), 0u);
  // The count includes the mesh itself, so each of the three reports 3.
  for (uint32_t i = 3; i < 6; ++i) EXPECT_EQ(r.getMeshElement(i)->instanceCount(), 3u);
  // LOD levels 0 (keyed mesh) and 2 (blob meshes) are present.
  const float expected[16] = {30, -150, 300, -500, -FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX,
                              -FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
  // Both distance lists must come out the same, with the entries after the fourth left at
  // -FLT_MAX.
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(r.lodDistancesA()[k], expected[k]) << k;
    EXPECT_EQ(r.lodDistancesB()[k], expected[k]) << k;
  }
}

TEST_F(ModelResourceTest, TexturesShadersCamerasParametersAndLights) {
  // IDs 10, 11 and 12 differ from the positions 0 to 2, so a lookup by position instead of by ID
  // would fail.
  const SectionWriter textures = listOf(3, [](zuPackWriter& w, size_t i) {
    const char* names[] = {"a.dds", "clip.MP4", "missing.dds"};
    zuPackWriter::DictScope d(w);
    key(w, "relative");
    w.writeString(names[i]);
    key(w, "id");
    w.writeUInt(10 + i);
  });
  const SectionWriter shaders = listOf(1, [](zuPackWriter& w, size_t) {
    zuPackWriter::DictScope d(w);
    key(w, "file");
    w.writeString("custom.fx");
  });
  // Only fov is written; the other camera fields have to come from their defaults, such as the far
  // clip of 4096 checked below.
  const SectionWriter cameras = listOf(1, [](zuPackWriter& w, size_t) {
    zuPackWriter::DictScope d(w);
    key(w, "fov");
    w.writeFloat(0.5f, zuPackPrecision::FLOAT32);
  });
  // No type is written: the load picks it from the kind of value. Sixteen floats become type 5, a
  // string type 8 and an integer type 6.
  const SectionWriter params = listOf(3, [](zuPackWriter& w, size_t i) {
    zuPackWriter::DictScope d(w);
    key(w, "name");
    w.writeString("p");
    key(w, "value");
    const float m[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    if (i == 0) w.writeFloatArray(m, 16, zuPackPrecision::FLOAT32);
    if (i == 1) w.writeString("abc");
    if (i == 2) w.writeInt(-3);
  });
  // The tag chooses the list a light goes to. The decal light names its texture under another key,
  // but all three refer to ID 10, "a.dds".
  const SectionWriter lights = listOf(3, [](zuPackWriter& w, size_t i) {
    const char* tags[] = {"SpotLight", "ProjectiveSpotLight", "DecalLight"};
    w.setTag(zuKey(tags[i]));
    zuPackWriter::DictScope d(w);
    key(w, i == 2 ? "albedoTextureID" : "textureID");
    w.writeUInt(10);
    key(w, "coneAngle");
    w.writeFloat(0.25f, zuPackPrecision::FLOAT32);
  });
  zuModelResource r;
  ASSERT_TRUE(load(r, sceneFile({{"shaders", shaders}, {"textures", textures}, {"cameras", cameras},
                                 {"genericParams", params}, {"lights", lights}})));
  // The movie is not asked of the services. Its element keeps a resolved path and an empty
  // texture, so ID 11 is known and still finds null, as the unknown ID 99 does.
  EXPECT_EQ(services_->textures, (std::vector<std::string>{"a.dds", "missing.dds"}));
  EXPECT_STREQ(r.getTextureElement(1)->path, "/models/clip.MP4");
  EXPECT_FALSE(r.getTextureElement(1)->texture);
  EXPECT_EQ(r.findTexture(11), nullptr);
  EXPECT_EQ(r.findTexture(99), nullptr);
  EXPECT_STREQ(r.getShaderElement(0)->path, "/shaders/custom.fx");
  EXPECT_FLOAT_EQ(r.getCamera(0)->fov, 0.5f);
  EXPECT_FLOAT_EQ(r.getCamera(0)->farClip, 4096.0f);
  EXPECT_EQ(r.getGenericParam(0)->type, 5);
  // 16 floats of 4 bytes. The text value below is 4 bytes for 3 letters, because its terminator is
  // stored with it.
  EXPECT_EQ(r.getGenericParam(0)->value.size(), 64u);
  EXPECT_EQ(r.getGenericParam(1)->type, 8);
  EXPECT_EQ(r.getGenericParam(1)->value, (std::vector<uint8_t>{'a', 'b', 'c', 0}));
  EXPECT_EQ(r.getGenericParam(2)->type, 6);
  EXPECT_EQ(r.getLightCount(zuModelResource::SPOT), 1u);
  EXPECT_FLOAT_EQ(r.getLight(zuModelResource::SPOT, 0)->coneAngle, 0.25f);
  // The light has no such key in the file, so the limit stays at its default of FLT_MAX.
  EXPECT_EQ(r.getLight(zuModelResource::SPOT, 0)->distanceLimit, FLT_MAX);
  EXPECT_EQ(r.getLight(zuModelResource::PROJECTIVE_SPOT, 0)->texture.get(), r.findTexture(10));
  EXPECT_EQ(r.getDecalLight(0)->albedo.get(), r.findTexture(10));
  // Captured only from here on, so the count covers the one bad access and nothing logged by the
  // load.
  CapturedLog log;
  // The file has one camera, so index 1 is the first bad one: it logs the assertion and returns
  // null.
  EXPECT_EQ(r.getCamera(1), nullptr);
  EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> index < uint32_t(cameraArray_.size())"), 1);
}

TEST_F(ModelResourceTest, ElementIDsLoadOnceForTheSameBytes) {
  // An entry takes two forms: "hand" is a plain string, which is the target, and "head" is a
  // dictionary with a target and an offset.
  const auto table = [](const char* target) {
    return [target](zuPackWriter& w) {
      w.setTag(zuKey("ElementIDs"));
      zuPackWriter::DictScope d(w);
      key(w, "items");
      zuPackWriter::DictScope items(w);
      key(w, "hand");
      w.writeString(target);
      key(w, "head");
      zuPackWriter::DictScope e(w);
      key(w, "target");
      w.writeString("joint_head");
      key(w, "offset");
      const float o[3] = {1, 2, 3};
      w.writeFloatArray(o, 3, zuPackPrecision::FLOAT32);
    };
  };
  // The section is found again below through zuScene::kKeyElementIDs, the hash that this key
  // stands for.
  const std::vector<uint8_t> file = sceneFile({{"#A44D2ACE", table("joint_hand")}});
  zuModelResource r;
  ASSERT_TRUE(load(r, file));
  ASSERT_NE(r.findElementID("hand"), nullptr);
  EXPECT_STREQ(r.findElementID("hand")->target.str(), "joint_hand");
  EXPECT_FLOAT_EQ(r.findElementID("head")->offset[2], 3.0f);
  EXPECT_EQ(r.findElementID("foot"), nullptr);

  const zuPackVar root = zuPackVar::fromBytes(file.data(), file.size());
  const zuPackVar same = root.find(zuKey::fromHash(zuScene::kKeyElementIDs));
  // False means that nothing was loaded: the table already came from these bytes during load().
  EXPECT_FALSE(r.loadElementID(same, nullptr));
  const std::vector<uint8_t> other = sceneFile({{"#A44D2ACE", table("joint_palm")}});
  const zuPackVar changed = zuPackVar::fromBytes(other.data(), other.size()).find(zuKey::fromHash(zuScene::kKeyElementIDs));
  // A changed table is taken and replaces the old one; the same call again returns false, so a
  // caller can tell whether its IDs changed.
  EXPECT_TRUE(r.loadElementID(changed, nullptr));
  EXPECT_FALSE(r.loadElementID(changed, nullptr));
  EXPECT_STREQ(r.findElementID("hand")->target.str(), "joint_palm");
}

// Every rule a file can break: the load says no with a line naming the file, keeps nothing, and the
// device holds what it held before.
TEST_F(ModelResourceTest, BrokenFilesAreRefusedAndLeaveNothing) {
  const SectionWriter goodStreams = listOf(1, [](zuPackWriter& w, size_t) { vertexEntry(w, 4, 0, 0, 96); });
  const SectionWriter goodIndices = listOf(1, [](zuPackWriter& w, size_t) {
    const uint32_t i[] = {0, 1, 2};
    w.writeUIntArray(i, 3, 2);
  });
  const SectionWriter textures = listOf(1, [](zuPackWriter& w, size_t) {
    zuPackWriter::DictScope d(w);
    key(w, "relative");
    w.writeString("a.dds");
  });
  // Takes the bytes by value and keeps a copy in the writer, which runs only when the file is
  // assembled.
  const auto record = [](std::vector<uint8_t> rec) {
    return listOf(1, [rec](zuPackWriter& w, size_t) { w.writeBlob(rec.data(), uint32_t(rec.size())); });
  };
  // Tails of 4 and 2 bytes with the last byte cut off: the record still announces six bytes but
  // holds five.
  std::vector<uint8_t> shortTails = gfx::testing::materialRecord(1, 1, {1, 2, 3, 4}, {5, 6});
  shortTails.pop_back();
  // One byte less than the 568 of a whole record.
  std::vector<uint8_t> shortRecord(567, 0);
  // Eight letters end the record with no zero byte among them, while 8 is the type that a text
  // value gets, which must be terminated.
  std::vector<uint8_t> unterminated(264 + 8, 'x');
  unterminated[260] = 8;
  // A mesh drawing the good streams' indices {0, 1, 2} from 96 bytes of 48-byte vertices (two).
  const auto drawing = [](uint32_t vertexCount, std::vector<zuDrawBlock> blocks) {
    return listOf(1, [vertexCount, blocks](zuPackWriter& w, size_t) {
      zuMeshHeader h = meshHeader();
      h.vStreamIndex = 0;
      h.vertexFormat = 0;
      h.vertexCount = vertexCount;
      meshBlob(w, h, blocks);
    });
  };
  // Each case breaks one rule against the good sections. For the wrapping block, offset 0xFFFFFFFF
  // plus 2 indices comes to 1 in 32 bits, which would pass a plain comparison with the stream's 3
  // indices.
  const struct {
    const char* what;
    std::pair<std::string, SectionWriter> broken;
    // Left out, its name is empty and matches no section, so nothing more is replaced.
    std::pair<std::string, SectionWriter> twin{};   // a good section replaced as well
  } cases[] = {
      {"an index past the vertex stream", {"meshes", drawing(2, {{0, 0, 3, 0}})}},
      {"a draw block past its index stream", {"meshes", drawing(2, {{0, 0, 4, 0}})}},
      {"blend-shape vertices past their stream", {"meshes", listOf(1, [](zuPackWriter& w, size_t) {
                                                  zuMeshHeader h = meshHeader();
                                                  h.vStreamIndex = 0;
                                                  h.vertexFormat = 0;
                                                  // One vertex and two shapes of it need three
                                                  // vertices, 144 bytes, where the stream has 96. The
                                                  // draw block alone would be in range.
                                                  h.vertexCount = 1;
                                                  h.blendShapeCount = 2;
                                                  meshBlob(w, h, {{0, 0, 1, 0}});
                                                })}},
      {"a draw block whose end wraps around", {"meshes", drawing(2, {{0, 0, 2, 0xFFFFFFFF}})}},
      {"vertices past their stream", {"meshes", drawing(3, {{0, 0, 1, 0}})}},
      {"a drawn mesh of an unknown vertex format", {"meshes", listOf(1, [](zuPackWriter& w, size_t) {
                                                     zuMeshHeader h = meshHeader();
                                                     h.vStreamIndex = 0;
                                                     h.vertexCount = 1;
                                                     meshBlob(w, h, {{0, 0, 1, 0}});
                                                   })}},
      // The depth and shadow passes draw a blended mesh's blocks as one range, the index between
      // them included.
      {"an index between two draw blocks past the vertex stream", {"meshes", drawing(2, {{0, 0, 1, 0}, {0, 0, 1, 2}})},
       {"indices", listOf(1, [](zuPackWriter& w, size_t) {
          // The two blocks use elements 0 and 2, with values 0 and 1, and both fit two vertices.
          // Only the 7 between them, which neither block draws, is out of range.
          const uint32_t i[] = {0, 7, 1};
          w.writeUIntArray(i, 3, 2);
        })}},
      {"short material record", {"materials", record(shortRecord)}},
      {"material tails past the record", {"materials", record(shortTails)}},
      {"mesh header cut", {"meshes", listOf(1, [](zuPackWriter& w, size_t) { meshBlob(w, meshHeader(), {}, 1); })}},
      {"draw blocks cut", {"meshes", listOf(1, [](zuPackWriter& w, size_t) { meshBlob(w, meshHeader(), {{0, 0, 3, 0}}, 4); })}},
      {"bind pose short",
       {"skeletons", listOf(1, [](zuPackWriter& w, size_t) {
          zuPackWriter::DictScope d(w);
          key(w, "nodes");
          const int64_t uids[] = {1, 2};
          w.writeIntArray(uids, 2);
          key(w, "bindPose");
          // Two nodes need 128 bytes of pose, 64 for each; this is one byte short.
          std::vector<uint8_t> pose(127);
          w.writeBlob(pose.data(), uint32_t(pose.size()));
        })}},
      {"parameter text unterminated", {"genericParams", record(unterminated)}},
      {"parameter shorter than its head", {"genericParams", record(std::vector<uint8_t>(200))}},
      {"stride against format", {"vertices", listOf(1, [](zuPackWriter& w, size_t) { vertexEntry(w, 1, 48, 1, 6000); })}},
      {"raw stream not mixed", {"vertices", listOf(1, [](zuPackWriter& w, size_t) { vertexEntry(w, 0, 48, 0, 96); })}},
      {"signed indices", {"indices", listOf(1, [](zuPackWriter& w, size_t) {
                             const int64_t i[] = {0, -1, 2};
                             w.writeIntArray(i, 3);
                           })}},
      {"node out of order", {"nodes", listOf(1, [](zuPackWriter& w, size_t) { nodeEntry(w, 3, 1, 0); })}},
      {"node without its tag", {"nodes", listOf(1, [](zuPackWriter& w, size_t) {
                                  // The tag is left out on purpose: the dictionary has a valid
                                  // index, so only the missing tag can cause the refusal.
                                  zuPackWriter::DictScope d(w);
                                  key(w, "nodeIndex");
                                  w.writeUInt(0);
                                })}},
      {"unknown light", {"lights", listOf(1, [](zuPackWriter& w, size_t) {
                           w.setTag(zuKey("MoonLight"));
                           zuPackWriter::DictScope d(w);
                         })}},
  };
  // Released objects are collected before the baseline is taken; otherwise leftovers from earlier
  // work would be counted in it.
  collect();
  const auto baseline = gfx::testing::liveTotals(device_->getZvkInstance());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The streams and the texture come first, so each refusal has GPU objects to hand back.
    std::vector<std::pair<std::string, SectionWriter>> sections = {
        {"textures", textures}, {"vertices", goodStreams}, {"indices", goodIndices}};
    if (c.broken.first == "vertices" || c.broken.first == "indices" || c.broken.first == "materials" ||
        c.broken.first == "nodes") {
      // The sections are read in a fixed order: put the broken one in place of its good twin.
      for (auto& s : sections)
        if (s.first == c.broken.first) s.second = c.broken.second;
      // Materials and nodes have no good twin in the list, so the loop above replaced nothing and
      // the broken section is added here.
      if (c.broken.first == "materials" || c.broken.first == "nodes") sections.insert(sections.begin(), c.broken);
    } else {
      sections.push_back(c.broken);
    }
    // Runs last, so a case may break a rule between two sections: its mesh was appended above and
    // its index stream is swapped here.
    for (auto& s : sections)
      if (s.first == c.twin.first) s.second = c.twin.second;
    const std::vector<uint8_t> file = sceneFile(sections);
    {
      // The block destroys the resource before the live objects are counted below.
      zuModelResource r;
      CapturedLog log;
      EXPECT_FALSE(load(r, file));
      // Only the common start of the refusal line is compared; the rule that follows it differs
      // from case to case.
      EXPECT_EQ(log.startingWith("<scn(test.scn)> 読み込みを中止しました").size(), 1u);
      // The sum is 0 only if each count is 0: sections read before the broken one must be dropped
      // too.
      EXPECT_EQ(r.getVertexStreamCount() + r.getIndexStreamCount() + r.getTextureElementCount() + r.getMeshElementCount() +
                    r.getMaterialElementCount() + uint32_t(r.nodeHeaders().size()),
                0u);
    }
    collect();
    collect();
    EXPECT_EQ(gfx::testing::liveTotals(device_->getZvkInstance()), baseline);
  }
}

// The viewer's baked ground, damaged as a fuzzer's byte flips damaged it, made from the sample model
// each run: the last draw block's index offset with its top byte 0 made 2 (one of the bytes a 0.001
// ratio flipped, which crashed the software GPU in an indirect draw), and one index of its index
// stream raised past its vertex stream. Each is refused with its line before any buffer of it is
// made; the file as baked loads.
TEST_F(ModelResourceTest, TheSkyGroundDamagedIsRefusedBeforeItsBuffersAreMade) {
  const std::vector<uint8_t> ground = readFile(std::filesystem::path(QEL_VIEW_DATA_DIR) / "sky_ground.fbx.scn");
  ASSERT_FALSE(ground.empty());
  const zuPackVar root = zuPackVar::fromBytes(ground.data(), ground.size());
  const zuPackVar meshes = root.find(zuKey("meshes"));
  ASSERT_TRUE(meshes.isList());
  const zuPackVar last = meshes.at(int(meshes.size() - 1));
  ASSERT_TRUE(last.isBlob());
  zuMeshHeader header;
  std::memcpy(&header, last.blobData(), sizeof header);
  // Guards the subtraction below: with no draw blocks, the offset of the last one would fall
  // before the first.
  ASSERT_GT(header.drawBlockCount, 0);
  // The offset in the file of one byte: the mesh blob's start, its header, the blocks before the
  // last, the field's place in the block, and 3 for the top byte of a little-endian 32-bit number.
  // Making it 2 adds 2 << 24, or 33554432, to the index offset.
  const size_t lastOffsetTop = size_t(static_cast<const uint8_t*>(last.blobData()) - ground.data()) + sizeof header +
                               (header.drawBlockCount - 1u) * sizeof(zuDrawBlock) + offsetof(zuDrawBlock, indexOffset) + 3;
  const zuPackVar indices = root.find(zuKey("indices")).at(0);
  ASSERT_TRUE(indices.isArray());
  const uint8_t* elements = pack_array_data(indices.valuePosition(), indices.end());
  ASSERT_NE(elements, nullptr);
  // The last byte of the first element is its highest. Set to 0xFF, it makes a 16-bit index at
  // least 65280.
  const size_t firstIndexTop = size_t(elements - ground.data()) + size_t(indices.stride()) - 1;

  const struct {
    const char* what;
    size_t at;
    uint8_t was, becomes;
    const char* rule;
  } mutants[] = {
      {"the last draw block's index offset", lastOffsetTop, 0, 2, "draw block past its index stream"},
      {"the first index", firstIndexTop, 0, 0xFF, "index past the vertices of its mesh"},
  };
  collect();
  const auto baseline = gfx::testing::liveTotals(device_->getZvkInstance());
  {
    // The unchanged file must load, or a refusal below would prove nothing about the changed byte.
    zuModelResource r;
    EXPECT_TRUE(load(r, ground));
  }
  for (const auto& m : mutants) {
    SCOPED_TRACE(m.what);
    // A fresh copy for each case, so the damage does not add up.
    std::vector<uint8_t> damaged = ground;
    // Confirms that the computed offset hits the byte meant; a wrong offset stops here instead of
    // damaging something else.
    ASSERT_EQ(damaged[m.at], m.was);
    damaged[m.at] = m.becomes;
    zuModelResource r;
    CapturedLog log;
    // Clears what the previous load released, so that it cannot drop out between the two counts
    // and hide a new object.
    collect();
    const auto before = gfx::testing::liveTotals(device_->getZvkInstance());
    gfx::testing::NoServices noTextures;   // so that any GPU object made here would be a buffer
    // Called directly, because the fixture's load() would pass the recording services, which make
    // textures.
    EXPECT_FALSE(r.load(device_, "test.scn", damaged.data(), damaged.size(), noTextures));
    // The full line is compared with its rule, so a refusal for another reason does not pass.
    EXPECT_EQ(log.count(zuLOG_ERROR, std::string("<scn(test.scn)> 読み込みを中止しました: ") + m.rule), 1) << m.rule;
    EXPECT_EQ(r.getVertexStreamCount() + r.getIndexStreamCount() + r.getMeshElementCount(), 0u);
    // Not one GPU buffer was made on the way.
    EXPECT_EQ(gfx::testing::liveTotals(device_->getZvkInstance()), before);
  }
  collect();
  EXPECT_EQ(gfx::testing::liveTotals(device_->getZvkInstance()), baseline);
}

TEST(MeshElement, HeaderFields) {
  // Stored levels up to 127 are kept, while 128 and 255 read as 0. Skeleton 0 is a real skeleton
  // and only 0xFFFF is none. Formats 2 and 3 are the half-precision ones.
  const struct {
    uint8_t lod;
    uint16_t skeleton;
    int format;
    uint32_t stride;
    bool half;
    int32_t expectedLod;
    bool skinned;
  } cases[] = {{255, 0xFFFF, 0, 48, false, 0, false}, {3, 0, 3, 48, true, 3, true}, {127, 2, 2, 36, true, 127, true},
               {128, 0xFFFF, 1, 60, false, 0, false}};
  for (const auto& c : cases) {
    zuMeshHeader h = meshHeader();
    h.lod = c.lod;
    h.skeletonIndex = c.skeleton;
    // The low three bits are the billboard type, here 7, and 8 is the render timing. Node attach
    // still reads false below because there is no cache path.
    h.flags = 7 | 8 | 16;   // node attach set, but no cache file
    zuMeshElement* e = new zuMeshElement;
    // The element is reference counted: the test takes its own count here and gives it back with
    // release(), never with delete.
    e->grab();
    e->setHeader(h, nullptr, nullptr, "/models");
    // The stride follows the format passed here, not the one in the header, and a null buffer is
    // accepted.
    e->setVertexBuffer(nullptr, c.format, 4);
    EXPECT_EQ(e->lod(), c.expectedLod);
    EXPECT_EQ(e->skinned(), c.skinned);
    EXPECT_EQ(e->vertexStride(), c.stride);
    EXPECT_EQ(e->halfPrecision(), c.half);
    EXPECT_EQ(e->billboardType(), 7);
    EXPECT_EQ(e->renderTiming(), 1);
    EXPECT_FALSE(e->nodeAttach());
    EXPECT_STREQ(e->geometryCachePath(), "");
    e->release();
  }
  CapturedLog log;
  zuMeshElement* a = new zuMeshElement;
  zuMeshElement* b = new zuMeshElement;
  a->grab();
  b->grab();
  EXPECT_FALSE(a->sameInstanceID(*b));   // all-zero IDs are not instances of each other
  // An unknown format logs an assertion and leaves a stride of 255 instead of failing.
  a->setVertexBuffer(nullptr, 9, 1);
  EXPECT_EQ(a->vertexStride(), 255u);
  EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> !\"unknown vertex format.\""), 1);
  // The element has no draw batches, so batch 0 is already out of range: the write is logged and
  // dropped, and the reads below return -1.
  a->setDrawBatchMaterialIndex(0, 1);
  EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> index < uint32_t(drawBatches_.size())"), 1);
  EXPECT_EQ(a->getMaterialIndex(0), -1);
  EXPECT_EQ(a->getIndexFormat(0), -1);
  a->release();
  b->release();
}

}  // namespace
