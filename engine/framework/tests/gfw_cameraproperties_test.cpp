// The camera parameter block by key: the 289 descriptors of the post-effect piece's table, what each
// kind of key reads and writes, the keys that do more than store, and the modifiers they allow.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/foundation/tests/sg_testutil.h"
#include "engine/framework/tests/temp_workspace.h"
#include "zu/amf/posteffectpiece.h"
#include "zu/gfw/cameraparameters.h"
#include "zu/gfw/cameraproperties.h"
#include "zu/gfx/modifier.h"
#include "zu/pack/jsonserializer.h"
#include "zu/pack/packwriter.h"
#include "zu/pack/yamlserializer.h"
#include "zu/sg/propertydatabase.h"

namespace {

using zu::amf::zuPostEffectPiece;
using zu::gfw::zuCameraKeyRow;
using zu::gfw::zuCameraParameters;
using zu::sg::zuPropertyDescriptor;
namespace Flags = zu::sg::zuPropertyFlags;
namespace Type = zu::sg::zuPropertyType;

// The buffer handle lives only inside this function, so the result is a copy in its own memory and
// not the value that fromBuffer() reads from the pack.
zuPackVar camerapropertiesYaml(const char* text) {
  zuMemoryBuffer::Handle pack = zuPackYamlSerializer::load(text, int64_t(std::strlen(text)), true);
  return zuPackVar::fromBuffer(pack.get()).copyToMemory();
}
// These helpers fix the kind of the written value as well as its content, because the setters
// treat kinds differently: an integer 3 moves the IBL index, while the string "3" leaves it alone.
zuPackVar camerapropertiesInteger(int64_t v) { return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeInt(v); }); }
zuPackVar camerapropertiesNumber(float v) { return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeFloat(v); }); }
zuPackVar boolean(bool v) { return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeBool(v); }); }
zuPackVar text(const char* s) { return zuPackVar::fromWriter([s](zuPackWriter& w) { w.writeString(s); }); }
zuPackVar none() { return zuPackVar::fromWriter([](zuPackWriter& w) { w.writeNull(); }); }
// Compact JSON with the typed forms of unsigned numbers and arrays, which tell the value's kind.
std::string shown(const zuPackVar& v) {
  // Keeping the kind visible lets a plain string comparison catch a wrong type: a signed 2 prints
  // as 2, an unsigned 2 as "UINT(2)", quotes included.
  std::string s;
  zuPackJsonSerializer::dumpToString(s, v);
  return s;
}

// A post-effect piece with the table of this database generation.
class CameraKeys : public SgDatabaseTest {
protected:
  // The base fixture goes first, since the piece made by fresh() has its keys looked up in the
  // property database that the base prepares.
  void SetUp() override {
    SgDatabaseTest::SetUp();
    fresh();
  }
  void TearDown() override {
    // The piece is let go before the base fixture tears down, the reverse of the order in SetUp().
    fx_.reset();
    SgDatabaseTest::TearDown();
  }
  // Puts every key back to its default by replacing the piece. A reference from p() or a
  // descriptor's reading belongs to the piece it came from, so fetch p() again after this call.
  void fresh() { fx_ = zuPostEffectPiece::create(); }
  zuCameraParameters& p() { return *fx_->parameters(); }
  std::string get(const char* key) { return shown(fx_->getProperty(zuKey(key))); }
  // Returns false for an unknown or read-only key. Tests that write values of an unsuitable kind
  // on purpose ignore the result and judge by what the key reads afterwards.
  bool set(const char* key, const zuPackVar& value) { return fx_->setProperty(zuKey(key), value); }
  const zuPropertyDescriptor* descriptor(const char* key) { return fx_->findPropertyDescription(zuKey(key)); }

  zuGrab<zuPostEffectPiece> fx_;
};

// Every descriptor as registered, one line each: key, type, flags, UI spec, the default a new piece reads.
std::string dumpLine(const zuCameraKeyRow& row, const zuPropertyDescriptor* d, zuPostEffectPiece* fx) {
  // Fields are separated by tabs and a missing UI spec is written as "-", so each line keeps five
  // columns. The getter is called without a null check, so each listed key must have one.
  std::ostringstream line;
  char flags[16];
  // A 32-bit value needs at most "0x", eight digits and the terminator, 11 characters, so 16 are
  // enough.
  std::snprintf(flags, sizeof flags, "0x%02x", d->flags);
  line << row.key << '\t' << zu::sg::zuPropertyTypeName(d->type) << '\t' << flags << '\t'
       << (d->uiSpec ? shown(d->uiSpec(fx, d)) : std::string("-")) << '\t'
       << shown(d->getter(fx, d));
  return line.str();
}

// The dump follows the order of zuCameraKeyRows(), so moving a row changes the list just as a
// changed type, flag, UI spec or default does.
TEST_F(CameraKeys, TheDescriptorsMatchTheirList) {
  std::string dump;
  const zuCameraKeyRow* rows = zu::gfw::zuCameraKeyRows();
  for (size_t i = 0; i < zu::gfw::kCameraKeyCount; ++i) {
    const zuPropertyDescriptor* d = descriptor(rows[i].key);
    // Fatal, because the descriptor is dereferenced in the next statements.
    ASSERT_NE(d, nullptr) << rows[i].key;
    EXPECT_STREQ(d->name.str(), rows[i].key);
    dump += dumpLine(rows[i], d, fx_.get()) + "\n";
  }
  // QEL_UPDATE_GOLDEN=1 (run from engine/, where the engine's tests run) writes the list anew and fails.
  const std::string path = "framework/tests/data/camera_properties.txt";
  // Only the presence of the variable counts: setting it to 0 or to nothing also rewrites the
  // list.
  if (std::getenv("QEL_UPDATE_GOLDEN")) {
    // The stream is a temporary, so the file is flushed and closed before FAIL() leaves the test.
    // Binary mode here and in the reader keeps line ends from being translated, which the exact
    // comparison below depends on.
    std::ofstream(path, std::ios::binary) << dump;
    FAIL() << "list written: " << path;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(dump, expected);
}

TEST_F(CameraKeys, TwoRegistrarsFillOneTable) {
  // Two tables apart from the piece's own, so each registrar's share can be counted: the first
  // adds 123 keys and the second the remaining 166, which makes 289.
  zu::sg::zuPropertyTable first(zuInternedString("first")), both(zuInternedString("both"));
  zu::gfw::registerCameraProperties(&first);
  EXPECT_EQ(first.size(), 123u);
  zu::gfw::registerCameraProperties(&both);
  zu::gfw::registerCameraProperties2(&both);
  EXPECT_EQ(both.size(), 289u);
  // Both names are looked up in the table that only the first registrar filled, so the alias must
  // be registered together with its main key.
  const zuPropertyDescriptor* preset = first.find(zuKey("zuCAMERA_PRESET"));
  const zuPropertyDescriptor* alias = first.find(zuKey("preset"));
  ASSERT_TRUE(preset && alias);
  // The alias has a descriptor of its own but shares the functions, which is why a preset written
  // under one name reads back under the other.
  EXPECT_EQ(alias->getter, preset->getter);
  EXPECT_EQ(alias->setter, preset->setter);
  EXPECT_EQ(alias->type, Type::COMPOUND);
  // The two labelled switches, in Shift-JIS.
  EXPECT_STREQ(descriptor("enableGamma")->label.str(), "\x83\x4b\x83\x93\x83\x7d\x95\xe2\x90\xb3");
  EXPECT_STREQ(descriptor("enableSky")->label.str(), "\x93\x56\x8b\x85\x95\x5c\x8e\xa6");
  EXPECT_TRUE(descriptor("zuCAMERA_FOG_START")->label.isNull());
  // A second piece of the same generation registers nothing again.
  zuGrab<zuPostEffectPiece> other = zuPostEffectPiece::create();
  // Comparing the pointers, not the contents, shows that both pieces use the very same descriptor
  // object.
  EXPECT_EQ(descriptor("zuCAMERA_FOG_START"), other->findPropertyDescription(zuKey("zuCAMERA_FOG_START")));
}

// One row per kind of key: the values written one after another from a new piece, then what a key
// (the same one, or one sharing its storage) reads.
TEST_F(CameraKeys, EveryKindOfKeyRoundTrips) {
  // An empty writes list makes the row a check of the default. When readKey differs from key, the
  // row checks that two keys share storage or are derived from each other.
  struct Row {
    const char* what;
    const char* key;
    std::vector<zuPackVar> writes;
    const char* readKey;   // null: the key itself
    const char* reads;
  };
  // Short lists change only the leading elements: [0.5] on a fog colour of ones reads 0.5, 1, 1.
  // Surplus elements are dropped. Out-of-range curve counts are clamped, 9 to 4 and -2 to 0, and
  // 0x100000005 keeps its low 32 bits, 5. Exposure time is the shutter angle over 6 in whole
  // numbers: 30 stores 180 degrees, 359 degrees reads 59 and 5 degrees reads 0. A string leaves a
  // fog switch as it was but turns enableSky off, so the two sorts of switch must not share a
  // setter.
  const Row rows[] = {
      {"switch on", "zuCAMERA_FOG_ENABLE", {boolean(true)}, nullptr, "true"},
      {"switch kept by a string", "zuCAMERA_FOG_ENABLE", {boolean(true), text("yes")}, nullptr, "true"},
      {"switch from 2", "zuCAMERA_HSLFOG_ENABLE", {camerapropertiesInteger(2)}, nullptr, "true"},
      {"switch from 0.0", "zuCAMERA_POINTLIGHTSHADOWMAP", {camerapropertiesInteger(1), camerapropertiesNumber(0.0f)}, nullptr, "false"},
      {"top switch off by a string", "enableSky", {text("yes")}, nullptr, "false"},
      {"top switch off by null", "enableGamma", {none()}, nullptr, "false"},
      {"top switch on", "enableSSR", {boolean(true)}, nullptr, "true"},
      {"read-only switch", "zuCAMERA_SSAO_ENABLE", {boolean(true)}, nullptr, "false"},
      {"signed from a float", "zuCAMERA_SHADOWMAP", {camerapropertiesNumber(2.9f)}, nullptr, "2"},
      {"signed negative", "zuCAMERA_BLOOM_GLARETYPE", {camerapropertiesInteger(-3)}, nullptr, "-3"},
      {"signed low 32 bits", "zuCAMERA_SHADOWMAP", {camerapropertiesInteger(0x100000005ll)}, nullptr, "5"},
      {"IBL index default", "zuCAMERA_IBL_TEXTUREINDEX", {}, nullptr, "-1"},
      {"unsigned", "zuCAMERA_BLOOM_QUALITY", {camerapropertiesInteger(7)}, nullptr, "\"UINT(7)\""},
      {"unsigned kept by a string", "zuCAMERA_DOF_QUALITY", {camerapropertiesInteger(2), text("x")}, nullptr, "\"UINT(2)\""},
      {"exposure time x 6", "zuCAMERA_MOTIONBLUR_EXPOSURETIME", {camerapropertiesInteger(30)}, "zuCAMERA_MOTIONBLUR_SHUTTERANGLE", "\"UINT(180)\""},
      {"exposure time null rounds the angle", "zuCAMERA_MOTIONBLUR_SHUTTERANGLE", {camerapropertiesInteger(185)}, nullptr, "\"UINT(185)\""},
      {"exposure time reads the angle / 6", "zuCAMERA_MOTIONBLUR_SHUTTERANGLE", {camerapropertiesInteger(359)},
       "zuCAMERA_MOTIONBLUR_EXPOSURETIME", "\"UINT(59)\""},
      {"exposure time of 5 degrees", "zuCAMERA_MOTIONBLUR_SHUTTERANGLE", {camerapropertiesInteger(5)}, "zuCAMERA_MOTIONBLUR_EXPOSURETIME",
       "\"UINT(0)\""},
      {"float from an camerapropertiesInteger", "zuCAMERA_BLOOM_THRESHOLD", {camerapropertiesInteger(3)}, nullptr, "3.0"},
      {"float from true", "zuCAMERA_BLOOM_THRESHOLD", {boolean(true)}, nullptr, "1.0"},
      {"float kept by a string", "zuCAMERA_RIMLIGHT_RINGANGLE", {text("7")}, nullptr, "90.0"},
      {"second-table float", "zuCAMERA_VFOG_LIMIT", {camerapropertiesNumber(12.5f)}, nullptr, "12.5"},
      {"float array default", "zuCAMERA_VFOG_LAYER2_DIR", {}, nullptr, "\"FLOAT8(-1.0;0.0;-1.0;)\""},
      {"colour from one element", "zuCAMERA_FOG_COLOR", {camerapropertiesYaml("[0.5]")}, nullptr, "\"FLOAT8(0.5;1.0;1.0;)\""},
      {"colour from four", "zuCAMERA_FOG_COLOR", {camerapropertiesYaml("[0.25, 0.5, 0.75, 2]")}, nullptr, "\"FLOAT8(0.25;0.5;0.75;)\""},
      {"colour part into the colour", "zuCAMERA_LENSFLARE_COLOR3.y", {camerapropertiesNumber(9)}, "zuCAMERA_LENSFLARE_COLOR3",
       "\"FLOAT32(0.69999998807907104492;9.0;1.0;)\""},
      {"colour into its part", "zuCAMERA_LENSFLARE_COLOR3", {camerapropertiesYaml("[1, 2, 3]")}, "zuCAMERA_LENSFLARE_COLOR3.y", "2.0"},
      {"colour of zeros", "zuCAMERA_FOG_COLOR", {camerapropertiesYaml("[0, 0, 0]")}, nullptr, "\"FLOAT8(0.0;0.0;0.0;)\""},
      {"range vector, two", "zuCAMERA_GRADE_GAIN", {camerapropertiesYaml("[2, 3]")}, nullptr, "\"FLOAT8(2.0;3.0;1.0;1.0;)\""},
      {"range vector, its low part", "zuCAMERA_GRADE_GAIN", {camerapropertiesYaml("[2, 3]")}, "zuCAMERA_GRADE_GAIN_LOW", "2.0"},
      {"range vector, one camerapropertiesNumber", "zuCAMERA_GRADE_GAIN", {camerapropertiesNumber(5)}, nullptr, "\"FLOAT8(5.0;1.0;1.0;1.0;)\""},
      {"range vector, five", "zuCAMERA_GRADE_GAIN", {camerapropertiesYaml("[1, 2, 3, 4, 5]")}, nullptr, "\"FLOAT8(1.0;2.0;3.0;4.0;)\""},
      {"range part into the vector", "zuCAMERA_GRADE_GAIN_HIGH", {camerapropertiesNumber(7)}, "zuCAMERA_GRADE_GAIN", "\"FLOAT8(1.0;1.0;7.0;1.0;)\""},
      {"switch set default", "zuCAMERA_RIMLIGHT_SWITCHES", {}, nullptr, "\"BOOL(true;true;true;true;true;true;true;true;)\""},
      {"switch set, three", "zuCAMERA_RIMLIGHT_SWITCHES", {camerapropertiesYaml("[false, 0, 1]")}, nullptr,
       "\"BOOL(false;false;true;true;true;true;true;true;)\""},
      {"switch set part", "zuCAMERA_RIMLIGHT_SWITCHES_1", {boolean(false)}, "zuCAMERA_RIMLIGHT_SWITCHES",
       "\"BOOL(true;false;true;true;true;true;true;true;)\""},
      {"curve pair default", "zuCAMERA_TONECURVE_RED_CP01", {}, nullptr, "\"FLOAT8(0.0;0.0;1.0;1.0;)\""},
      {"curve pair into its points", "zuCAMERA_TONECURVE_GREEN_CP23", {camerapropertiesYaml("[0.2, 0.3, 0.4, 0.5]")},
       "zuCAMERA_TONECURVE_GREEN_CP3_X", "0.40000000596046447754"},
      {"curve count default", "zuCAMERA_TONECURVE_RED_COUNT", {}, nullptr, "2"},
      {"curve count kept to 4", "zuCAMERA_TONECURVE_RED_COUNT", {camerapropertiesInteger(9)}, nullptr, "4"},
      {"curve count kept to 0", "zuCAMERA_TONECURVE_BLUE_COUNT", {camerapropertiesInteger(-2)}, nullptr, "0"},
      {"preset default", "preset", {}, "zuCAMERA_PRESET", "\"\""},
      {"mask texture default", "zuCAMERA_DIRECTIONAL_BLUR_MASK_TEXTURE", {}, nullptr, "\"\""},
      {"mask texture", "zuCAMERA_DIRECTIONAL_BLUR_MASK_TEXTURE", {text("ws://masks/streak")}, nullptr,
       "\"ws://masks/streak\""},
      {"mask texture kept by a camerapropertiesNumber", "zuCAMERA_DIRECTIONAL_BLUR_MASK_TEXTURE", {text("ws://masks/a"), camerapropertiesInteger(3)},
       nullptr, "\"ws://masks/a\""},
      {"mask texture cleared", "zuCAMERA_DIRECTIONAL_BLUR_MASK_TEXTURE", {text("ws://masks/a"), text("")}, nullptr,
       "\"\""},
  };
  for (const Row& r : rows) {
    // Every row starts from defaults, so rows can be added or reordered freely.
    fresh();
    // The result is ignored because some rows write to a read-only key or give a kind the key does
    // not take. What the key reads afterwards is the test.
    for (const zuPackVar& v : r.writes) set(r.key, v);
    EXPECT_EQ(get(r.readKey ? r.readKey : r.key), r.reads) << r.what;
  }
  fresh();
  // The exposure time given null stores the angle rounded down to a multiple of 6.
  set("zuCAMERA_MOTIONBLUR_SHUTTERANGLE", camerapropertiesInteger(185));
  set("zuCAMERA_MOTIONBLUR_EXPOSURETIME", none());
  // 185 / 6 is 30 in whole numbers and 30 x 6 is 180, so a null is not a write without effect: it
  // moves the angle by up to 5 degrees.
  EXPECT_EQ(p().motionBlurShutterAngle, 180u);
}

// A colour, direction or range vector given more elements than it holds takes its own three or four
// and leaves every other byte of the block as it was: the fields beside it (the fog's start after
// its colour, say) keep their values.
TEST_F(CameraKeys, AVectorKeyWritesOnlyItsOwnFloats) {
  using Kind = zu::gfw::zuCameraKeyKind;
  // These must match the YAML list in the loop. All five are exact in binary, so the parsed values
  // can be compared byte for byte.
  const float given[5] = {0.25f, 0.5f, 0.75f, 2.0f, 3.0f};
  // Counts the keys really tested, so that the test cannot pass by skipping every row.
  int checked = 0;
  for (size_t i = 0; i < zu::gfw::kCameraKeyCount; ++i) {
    const zuCameraKeyRow& row = zu::gfw::zuCameraKeyRows()[i];
    if (row.kind != Kind::FLOAT3 && row.kind != Kind::FLOAT4) continue;
    SCOPED_TRACE(row.key);
    // Three or four 4-byte floats.
    const size_t size = row.kind == Kind::FLOAT3 ? 12 : 16;
    fresh();
    std::vector<unsigned char> before(sizeof(zuCameraParameters)), after(sizeof(zuCameraParameters));
    // The whole block is taken as raw bytes after fresh(), so padding and fields without a key are
    // watched too. A setter that also raised a flag elsewhere in the block would fail here.
    std::memcpy(before.data(), static_cast<const void*>(&p()), before.size());
    // Five elements are more than either kind holds, so a setter that trusted the list's length
    // would run into the next field.
    ASSERT_TRUE(set(row.key, camerapropertiesYaml("[0.25, 0.5, 0.75, 2, 3]")));
    std::memcpy(after.data(), static_cast<const void*>(&p()), after.size());
    for (size_t b = 0; b < before.size(); ++b) {
      // The key owns the half-open range from row.offset to row.offset + size. For a three-float
      // key at offset 100 that is bytes 100 to 111, and byte 112 must already be unchanged.
      if (b < row.offset || b >= row.offset + size) {
        ASSERT_EQ(after[b], before[b]) << "byte " << b;
      }
    }
    // Only the first 12 or 16 bytes of the given values are compared; the surplus ones must have
    // gone nowhere.
    EXPECT_EQ(std::memcmp(after.data() + row.offset, given, size), 0);
    ++checked;
  }
  // A lower bound and not an exact count, so new vector keys can be added without touching this
  // test.
  EXPECT_GE(checked, 20);
}

// Each of the eight rim-light switches, turned off alone through the set and through its own key,
// is the only one off.
TEST_F(CameraKeys, EachRimLightSwitchIsWrittenThroughTheSetAndItsOwnKey) {
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    // All switches are on in a new piece, so one false entry describes the whole expected state.
    std::vector<bool> expected(8, true);
    expected[size_t(i)] = false;
    std::string list = "[";
    // For i = 2 the list becomes [false at the third place, true elsewhere], with a comma before
    // each element but the first.
    for (int k = 0; k < 8; ++k) list += std::string(k ? ", " : "") + (k == i ? "false" : "true");
    list += "]";
    fresh();
    ASSERT_TRUE(set("zuCAMERA_RIMLIGHT_SWITCHES", camerapropertiesYaml(list.c_str())));
    EXPECT_EQ(std::vector<bool>(p().rimLightSwitchs, p().rimLightSwitchs + 8), expected);
    // Without a new piece the switch would already be off from the write through the set, and the
    // single key would prove nothing.
    fresh();
    const std::string part = "zuCAMERA_RIMLIGHT_SWITCHES_" + std::to_string(i);
    ASSERT_TRUE(set(part.c_str(), boolean(false)));
    // All eight are compared, so a part key that wrote to a neighbour's place would show up as
    // well.
    EXPECT_EQ(std::vector<bool>(p().rimLightSwitchs, p().rimLightSwitchs + 8), expected);
    EXPECT_EQ(get(part.c_str()), "false");
  }
}

TEST_F(CameraKeys, AValueReadIsTheCallersCopy) {
  // Held across the write below: if the getter handed out a view of the block, this value would
  // change with it.
  const zuPackVar before = fx_->getProperty(zuKey("zuCAMERA_FOG_COLOR"));
  set("zuCAMERA_FOG_COLOR", camerapropertiesYaml("[0.5, 0.5, 0.5]"));
  EXPECT_EQ(shown(before), "\"FLOAT8(1.0;1.0;1.0;)\"");
  EXPECT_EQ(get("zuCAMERA_FOG_COLOR"), "\"FLOAT8(0.5;0.5;0.5;)\"");
}

TEST_F(CameraKeys, ReadOnlySwitchesRefuseKeys) {
  for (const char* key : {"zuCAMERA_SSAO_ENABLE", "zuCAMERA_SSS_ENABLE"}) {
    EXPECT_FALSE(set(key, boolean(true))) << key;
    // Capturing starts after the write through the piece, so the single message counted below
    // comes from the property handle.
    CapturedLog log;
    EXPECT_FALSE(fx_->findPropertyHandle(zuKey(key)).set(boolean(true))) << key;
    EXPECT_EQ(log.count(zuLOG_DEBUG, "読み取り専用プロパティを変更しようとしています"), 1) << key;
  }
  // Refusing is not enough on its own: the stored switches must still hold their defaults too.
  EXPECT_FALSE(p().enableSSAO);
  EXPECT_FALSE(p().enableSSS);
  EXPECT_FALSE(set("zuCAMERA_NO_SUCH_KEY", camerapropertiesInteger(1)));
}

TEST_F(CameraKeys, ANewIblIndexDropsThePendingName) {
  fx_->setPendingIblName(zuInternedString("studio"));
  set("zuCAMERA_IBL_TEXTUREINDEX", camerapropertiesInteger(-1));   // the same index
  // -1 is the default index, so writing it changes nothing and the pending name has to survive.
  EXPECT_STREQ(fx_->pendingIblName().str(), "studio");
  set("zuCAMERA_IBL_TEXTUREINDEX", text("3"));     // unreadable: the same index
  EXPECT_STREQ(fx_->pendingIblName().str(), "studio");
  set("zuCAMERA_IBL_TEXTUREINDEX", camerapropertiesInteger(3));
  // Only a real change, here from -1 to 3, gives up the name.
  EXPECT_TRUE(fx_->pendingIblName().isNull());
  EXPECT_EQ(p().iblTextureIndex, 3);
}

// Counts and single coordinates raise the tone-curve flag when they change the curve; the pair keys
// never do.
TEST_F(CameraKeys, ToneCurveEditsRaiseTheFlag) {
  // The rows run in order on one piece, without fresh(), so each depends on the writes before it.
  // The second BLUE_COUNT row raises nothing only because the row before it already stored 3.
  struct Row {
    const char* what;
    const char* key;
    zuPackVar value;
    bool raised;
  };
  // The default curve ends at 1, 1, so writing 1 to CP1_X is no change. A count of 1000 is clamped
  // to 4, which still differs from the default 2 and raises the flag.
  const Row rows[] = {
      {"coordinate to its own value", "zuCAMERA_TONECURVE_GREEN_CP1_X", camerapropertiesNumber(1), false},
      {"coordinate to another", "zuCAMERA_TONECURVE_GREEN_CP1_X", camerapropertiesNumber(0.5f), true},
      {"coordinate to NaN", "zuCAMERA_TONECURVE_GREEN_CP1_X", camerapropertiesNumber(std::numeric_limits<float>::quiet_NaN()), false},
      {"coordinate kept by a string", "zuCAMERA_TONECURVE_RED_CP0_Y", text("1"), false},
      {"pair", "zuCAMERA_TONECURVE_RED_CP01", camerapropertiesYaml("[0.1, 0.2, 0.3, 0.4]"), false},
      {"count", "zuCAMERA_TONECURVE_BLUE_COUNT", camerapropertiesInteger(3), true},
      {"count to its own value", "zuCAMERA_TONECURVE_BLUE_COUNT", camerapropertiesInteger(3), false},
      {"count past 4", "zuCAMERA_TONECURVE_RED_COUNT", camerapropertiesInteger(1000), true},
  };
  for (const Row& r : rows) {
    // Cleared before each write, so the flag seen afterwards belongs to that row alone.
    p().toneCurveChanged = false;
    set(r.key, r.value);
    EXPECT_EQ(p().toneCurveChanged, r.raised) << r.what;
  }
  // The NaN was stored although it raised no flag. Points lie as x, y pairs, so the x of point 1
  // is at index 2, and curve 1 is the green one.
  EXPECT_TRUE(std::isnan(p().toneCurve[1].points[2]));
  EXPECT_EQ(p().toneCurve[0].count, 4);
  // Cleared by the frame's update, the same count again leaves it clear.
  set("zuCAMERA_TONECURVE_BLUE_COUNT", camerapropertiesInteger(3));
  p().toneCurveChanged = false;
  set("zuCAMERA_TONECURVE_BLUE_COUNT", camerapropertiesInteger(3));
  EXPECT_FALSE(p().toneCurveChanged);
}

// The mask texture is loaded by name: only workspace names are taken.
TEST_F(CameraKeys, TheMaskTextureTakesOnlyWorkspaceNames) {
  set("zuCAMERA_DIRECTIONAL_BLUR_MASK_TEXTURE", text("ws://masks/streak"));
  for (const char* name : {"/etc/passwd", "masks/streak", "ws://../secret", "ws://masks/../../secret", "ws:///etc/passwd",
                           "ws://masks\\streak", "file://masks/streak", "ws://"}) {
    // A new capture for each name, so the count of 1 belongs to that name only.
    CapturedLog log;
    set("zuCAMERA_DIRECTIONAL_BLUR_MASK_TEXTURE", text(name));
    // A refused name leaves the earlier texture in place instead of clearing it.
    EXPECT_EQ(get("zuCAMERA_DIRECTIONAL_BLUR_MASK_TEXTURE"), "\"ws://masks/streak\"") << name;
    EXPECT_EQ(log.count(zuLOG_ERROR, std::string("<zuCAMERA_DIRECTIONAL_BLUR_MASK_TEXTURE> refused mask texture name '") +
                                         name + "': only ws:// names"),
              1)
        << name;
  }
}

// The renderer's low-quality mode writes into the block; the values stay after it ends.
TEST_F(CameraKeys, LowQualityValuesStay) {
  set("zuCAMERA_LIGHTSHAFT_ENABLE", boolean(true));
  set("zuCAMERA_LENSFLARE_ENABLE", boolean(true));
  set("zuCAMERA_DOF_QUALITY", camerapropertiesInteger(1));
  // Only records the mode; the block is not touched until applyLowQuality() runs.
  fx_->setLowQuality(true);
  EXPECT_EQ(get("zuCAMERA_LIGHTSHAFT_ENABLE"), "true");   // until the next frame
  fx_->applyLowQuality();
  fx_->setLowQuality(false);
  // Applying with the mode off restores nothing, so a caller that wants the old values back has to
  // keep them and set them again.
  fx_->applyLowQuality();
  EXPECT_EQ(get("zuCAMERA_LIGHTSHAFT_ENABLE"), "false");
  EXPECT_EQ(get("zuCAMERA_LENSFLARE_ENABLE"), "false");
  // The written 1 has been replaced by 3, so the mode overwrites numbers as well as switches.
  EXPECT_EQ(get("zuCAMERA_DOF_QUALITY"), "\"UINT(3)\"");
}

// Property modifiers animate the modifiable keys: every INT and FLOAT key with a setter but the two
// labelled switches; no COMPOUND key.
TEST_F(CameraKeys, ModifiersTakeNumbersOnly) {
  const zuCameraKeyRow* rows = zu::gfw::zuCameraKeyRows();
  size_t accepted = 0;
  for (size_t i = 0; i < zu::gfw::kCameraKeyCount; ++i) {
    const std::string key = rows[i].key;
    const zu::sg::zuPropertyAccessor property = fx_->findPropertyHandle(zuKey(rows[i].key));
    CapturedLog log;
    // Gives null for a property that cannot be modified, which is reported below as "none".
    const std::unique_ptr<zu::gfx::scene::zuPropertyModifier> made =
        zu::gfx::scene::zuMakePropertyModifier(std::make_unique<zu::sg::zuPropertyAccessor>(property));
    // The "other" case matches neither expectation below, so a modifier of an unexpected class
    // fails the test instead of slipping through.
    const std::string kind = !made                                                               ? "none"
                             : dynamic_cast<zu::gfx::scene::zuIntPropertyModifier*>(made.get())   ? "int"
                             : dynamic_cast<zu::gfx::scene::zuFloatPropertyModifier*>(made.get()) ? "float"
                                                                                                : "other";
    const bool numeric = rows[i].type == Type::INT || rows[i].type == Type::FLOAT;
    // These four are INT or FLOAT keys that must still be turned down: the two labelled switches
    // and the two read-only ones.
    const bool fixed = key == "enableGamma" || key == "enableSky" || key == "zuCAMERA_SSAO_ENABLE" ||
                       key == "zuCAMERA_SSS_ENABLE";
    if (numeric && !fixed) {
      ++accepted;
      EXPECT_EQ(kind, rows[i].type == Type::INT ? "int" : "float") << key;
    } else {
      EXPECT_EQ(kind, "none") << key;
    }
  }
  // 289 - 35 - 4 = 250. The exact total also fails when a key is added or changes its type, so
  // adjust the numbers here along with the table.
  EXPECT_EQ(accepted, 289u - 35u - 4u);   // 35 COMPOUND keys, 4 fixed switches
}

// Preset names by key: a bare name whose file exists is loaded once and kept; anything else is kept
// nowhere, so the name can be set again once its file is there.
TEST_F(CameraKeys, PresetsByName) {
  TempWorkspace ws;
  ws.write("presets/day.yaml", "exposure: 4\n");
  ws.write("secret.yaml", "exposure: 7\n");
  set("zuCAMERA_PRESET", text("day"));
  EXPECT_EQ(get("preset"), "\"day\"");
  EXPECT_EQ(p().exposure, 4.0f);
  // A marker: if the same name were loaded again, the file would put 4 back.
  p().exposure = 1;
  set("preset", text("day"));
  EXPECT_EQ(p().exposure, 1.0f);   // not loaded again

  // A preset name is bare, so separators, schemes and colons are refused even where "presets/day"
  // would lead to an existing file.
  for (const char* name : {"../secret", "/etc/passwd", "ws://secret.yaml", "presets/day", "a:b"}) {
    CapturedLog log;
    set("preset", text(name));
    EXPECT_EQ(get("zuCAMERA_PRESET"), "\"day\"") << name;
    EXPECT_EQ(log.count(zuLOG_ERROR, std::string("<zuPostEffectPiece::loadPreset()> refused preset name '") + name + "'"), 1)
        << name;
  }
  {
    CapturedLog log;
    set("preset", text("night"));
    EXPECT_EQ(get("preset"), "\"day\"");
    // A well-formed name without a file is a warning, while a malformed one is an error. Both keep
    // "day".
    EXPECT_EQ(log.count(zuLOG_WARN, "<zuPostEffectPiece::setPreset()> no preset file for 'night' "
                                    "(ws://presets/night.yaml): not set"),
              1);
  }
  ws.write("presets/night.yaml", "exposure: 6\n");
  set("preset", text("night"));
  EXPECT_EQ(get("preset"), "\"night\"");
  // The exposure moves from the marker 1 to the file's 6, so the earlier failed attempt did not
  // stop this name from being loaded.
  EXPECT_EQ(p().exposure, 6.0f);
  set("preset", camerapropertiesInteger(4));   // not a name: the same one
  EXPECT_EQ(get("preset"), "\"night\"");
  set("zuCAMERA_PRESET", text(""));
  EXPECT_EQ(get("preset"), "\"\"");
  // Clearing stores a null name, which the getter shows as an empty string, so code that reads
  // presetName directly must expect null.
  EXPECT_TRUE(p().presetName.isNull());
}

}  // namespace
