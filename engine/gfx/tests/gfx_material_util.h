#pragma once

// Shared by the material tests: pack values to write through keys, a material's parameter block as
// floats, and a model resource holding one material record with textures of IDs 20, 21 and 22.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/gfx/tests/gfx_scenefile_util.h"
#include "zu/gfx/materialbase.h"
#include "zu/gfx/modelresource.h"
#include "zu/pack/packvar.h"
#include "zu/pack/packwriter.h"

namespace gfx::testing {

inline zuPackVar floatArg(float v) {
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeFloat(v); });
}
inline zuPackVar uintArg(uint64_t v) {
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeUInt(v); });
}
inline zuPackVar intArg(int64_t v) {
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeInt(v); });
}
inline zuPackVar boolArg(bool v) {
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeBool(v); });
}
inline zuPackVar stringArg(const char* v) {
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeString(v); });
}
inline zuPackVar floatsArg(std::vector<float> v) {
  return zuPackVar::fromWriter([&v](zuPackWriter& w) { w.writeFloatArray(v.data(), uint32_t(v.size())); });
}

inline std::vector<float> floatsOf(const zuPackVar& value, int count) {
  std::vector<float> out(size_t(count), -12345.0f);
  value.copyTo(out.data(), 0, count);
  return out;
}

inline float blockFloat(const zu::gfx::scene::zuMaterialBase* m, size_t offset) {
  float v;
  std::memcpy(&v, static_cast<const uint8_t*>(m->parameterBlock()) + offset, 4);
  return v;
}
inline int32_t blockInt(const zu::gfx::scene::zuMaterialBase* m, size_t offset) {
  int32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(m->parameterBlock()) + offset, 4);
  return v;
}
inline std::vector<uint8_t> blockBytes(const zu::gfx::scene::zuMaterialBase* m) {
  const uint8_t* b = static_cast<const uint8_t*>(m->parameterBlock());
  return std::vector<uint8_t>(b, b + m->parameterBlockSize());
}

// A parameter block's bytes.
template <class P>
std::vector<uint8_t> bytesOf(const P& block) {
  const auto* b = reinterpret_cast<const uint8_t*>(&block);
  return std::vector<uint8_t>(b, b + sizeof block);
}

// One virtual setter of a material class M and what it does to the class's block P made as the class
// makes it.
template <class M, class P>
struct SetterRow {
  const char* name;
  std::function<void(M*)> set;
  std::function<void(P&)> expect;
};
// Each row's setter run on a fresh material: its whole block equals the default block with the row's
// fields written, and no other byte.
template <class M, class P>
void expectEachSetterWritesItsFields(const std::vector<SetterRow<M, P>>& rows) {
  for (const SetterRow<M, P>& r : rows) {
    SCOPED_TRACE(r.name);
    M* m = new M;
    m->grab();
    r.set(m);
    P want;
    r.expect(want);
    EXPECT_EQ(blockBytes(m), bytesOf(want));
    m->release();
  }
}

// The forms of a material key: a general float or 32-bit number at a block offset, a switch kept as a
// float at an offset (the general INT form, or the flag form with its checkbox), a key the class
// ignores, and keys whose rules a test checks on its own.
enum class KeyForm { FLOAT_AT, UINT_AT, SWITCH_AT, FLAG_AT, IGNORED, OWN_RULE };
struct KeyRow {
  const char* key;
  KeyForm form;
  int offset;
  float def;   // what a fresh material reads
};

// One key of a fresh material by its form: the descriptor's type and flags after the table's add
// (0x23 a general INT or FLOAT key with the database's hint, 0x2B the flag form without one, 0x0B an
// ignored key), the default read, and a write landing in its block bytes and nowhere else; an ignored
// key reads empty and a write logs "<key>への変更を無視します" once at debug level and changes nothing.
// `value` is the float to write next; it moves on.
inline void expectKeyByItsForm(zu::gfx::scene::zuMaterialBase* m, const KeyRow& r, float& value) {
  SCOPED_TRACE(r.key);
  const zu::sg::zuPropertyDescriptor* d = m->findPropertyDescription(zuKey(r.key));
  ASSERT_NE(d, nullptr);
  const std::vector<uint8_t> before = blockBytes(m);
  std::vector<uint8_t> expected = before;
  const auto put = [&expected, &r](const void* v) { std::memcpy(expected.data() + r.offset, v, 4); };
  switch (r.form) {
  case KeyForm::IGNORED: {
    EXPECT_EQ(d->type, zu::sg::zuPropertyType::COMPOUND);
    EXPECT_EQ(d->flags, 0x0Bu);
    EXPECT_FALSE(m->getProperty(zuKey(r.key)).isok());
    CapturedLog log;
    EXPECT_TRUE(m->setProperty(zuKey(r.key), floatArg(5)));
    EXPECT_EQ(log.count(zuLOG_DEBUG, std::string(r.key) + "への変更を無視します"), 1);
    break;
  }
  case KeyForm::FLOAT_AT:
    EXPECT_EQ(d->type, zu::sg::zuPropertyType::FLOAT);
    EXPECT_EQ(d->flags, 0x23u);
    EXPECT_NE(d->uiSpec, nullptr);
    EXPECT_FLOAT_EQ(m->getProperty(zuKey(r.key)).toFloat(-1), r.def);
    value += 0.25f;
    ASSERT_TRUE(m->setProperty(zuKey(r.key), floatArg(value)));
    EXPECT_FLOAT_EQ(m->getProperty(zuKey(r.key)).toFloat(-1), value);
    put(&value);
    break;
  case KeyForm::UINT_AT: {
    EXPECT_EQ(d->type, zu::sg::zuPropertyType::INT);
    EXPECT_EQ(d->flags, 0x23u);
    EXPECT_EQ(m->getProperty(zuKey(r.key)).toUInt(99), 0u);
    m->setProperty(zuKey(r.key), intArg(-1));
    EXPECT_EQ(m->getProperty(zuKey(r.key)).toUInt(0), 4294967295u);
    m->setProperty(zuKey(r.key), intArg(3));
    const int32_t three = 3;
    put(&three);
    break;
  }
  case KeyForm::SWITCH_AT:
  case KeyForm::FLAG_AT: {
    EXPECT_EQ(d->type, zu::sg::zuPropertyType::INT);
    EXPECT_EQ(d->flags, r.form == KeyForm::FLAG_AT ? 0x2Bu : 0x23u);
    EXPECT_EQ(d->uiSpec != nullptr, r.form == KeyForm::SWITCH_AT);
    EXPECT_TRUE(m->getProperty(zuKey(r.key)).isBool());
    const bool on = r.def > 0;
    EXPECT_EQ(m->getProperty(zuKey(r.key)).toBool(!on), on);
    m->setProperty(zuKey(r.key), boolArg(!on));
    EXPECT_EQ(m->getProperty(zuKey(r.key)).toBool(on), !on);
    const float flipped = on ? 0.0f : 1.0f;
    put(&flipped);
    break;
  }
  case KeyForm::OWN_RULE: return;
  }
  EXPECT_EQ(blockBytes(m), expected);
}

// Field writers of a material record.
inline void putU32(std::vector<uint8_t>& r, size_t offset, uint32_t v) { std::memcpy(r.data() + offset, &v, 4); }
inline void putI32(std::vector<uint8_t>& r, size_t offset, int32_t v) { std::memcpy(r.data() + offset, &v, 4); }
inline void putF32(std::vector<uint8_t>& r, size_t offset, float v) { std::memcpy(r.data() + offset, &v, 4); }

// A resource whose first material is `record`, with textures of IDs 20, 21 and 22 at positions 0-2
// (movie files: nothing is loaded, the IDs still resolve) and, optionally, shader files.
inline std::vector<uint8_t> materialResourceFile(const std::vector<std::vector<uint8_t>>& records,
                                                 const std::vector<const char*>& textureNames = {"t0.mov", "t1.mov",
                                                                                                 "t2.mov"},
                                                 const std::vector<const char*>& shaders = {}) {
  std::vector<std::pair<std::string, SectionWriter>> sections;
  sections.push_back({"materials", listOf(records.size(), [&records](zuPackWriter& w, size_t i) {
                        w.writeBlob(records[i].data(), uint32_t(records[i].size()));
                      })});
  sections.push_back({"textures", listOf(textureNames.size(), [&textureNames](zuPackWriter& w, size_t i) {
                        zuPackWriter::DictScope d(w);
                        key(w, "relative");
                        w.writeString(textureNames[i]);
                        key(w, "id");
                        w.writeUInt(20 + i);
                      })});
  if (!shaders.empty())
    sections.push_back({"shaders", listOf(shaders.size(), [&shaders](zuPackWriter& w, size_t i) {
                          zuPackWriter::DictScope d(w);
                          key(w, "file");
                          w.writeString(shaders[i]);
                        })});
  return sceneFile(sections);
}

// Services that load no textures, name every file as it is given and hand out in-memory shader
// files by name.
class NamedFiles final : public zuModelResourceServices {
public:
  std::map<std::string, std::vector<uint8_t>> files;
  zuGrab<zuTexture> loadTexture(const zuFileKey&, const char*) override { return {}; }
  void releaseTexture(zuTexture*) override {}
  bool resolveTexturePath(char* b, const char* n, const zuFileKey&, size_t s) override {
    std::snprintf(b, s, "%s", n);
    return true;
  }
  const void* loadShader(const zuFileKey&, const char* name) override {
    auto it = files.find(name);
    return it == files.end() ? nullptr : it->second.data();
  }
  size_t shaderSize(const void* shader) override {
    for (auto& [n, bytes] : files)
      if (bytes.data() == shader) return bytes.size();
    return 0;
  }
  void releaseShader(const void*) override {}
  bool resolveShaderPath(char* b, const char* n, const zuFileKey&, size_t s) override {
    std::snprintf(b, s, "%s", n);
    return true;
  }
};

}  // namespace gfx::testing
