// The second registrar's 166 keys (grading, colour correction, rim light, light shafts, volumetric
// fog, tone curves, radial and directional blur) against a list written out on its own: key, type,
// accessor kind and the value a new post-effect piece reads, in registration order.
//
// Kinds: F a float, FD a tone-curve coordinate (a float whose change raises the tone-curve flag),
// B a switch, N a tone-curve point count, V3 and V4 three and four floats, B8 eight switches, T the
// mask texture's name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "engine/foundation/tests/sg_testutil.h"
#include "zu/amf/posteffectpiece.h"
#include "zu/gfw/cameraproperties.h"
#include "zu/sg/propertydatabase.h"

namespace {

using zu::amf::zuPostEffectPiece;
using zu::gfw::zuCameraKeyKind;
using zu::gfw::zuCameraKeyRow;
using zu::sg::zuPropertyDescriptor;
namespace Flags = zu::sg::zuPropertyFlags;
namespace Type = zu::sg::zuPropertyType;

// One row of the list. Defaults are kept as text so that one column can hold numbers, switches,
// vectors and a name; readAs() turns the live value into the same form and listed() brings this
// text to it, so the test compares two strings.
struct Expected {
  const char* key;
  // Also decides whether the test expects the key to be animatable: every type but COMPOUND is.
  uint8_t type;
  // Picks the accessor kind in kindOf() and the way the value is read in readAs(). It says more
  // than the type does: a switch and a point count are both INT, a float and a curve coordinate
  // both FLOAT.
  const char* kind;
  const char* value;   // the default, its elements separated by spaces; "" for no mask texture
};

// The order is part of what is tested: row i here is compared with row i of the registrar, so a
// key added or dropped in the middle makes each later row disagree until the list follows. A
// compound key is followed by keys for its elements, and their defaults have to agree. For
// example, the red curve's CP01 reads "0 0 1 1", and CP0_X, CP0_Y, CP1_X and CP1_Y read 0, 0, 1
// and 1; a changed default therefore usually touches two rows.
const Expected kKeys[] = {
    {"zuCAMERA_GRADE_LOWLIMIT", Type::FLOAT, "F", "0.333"},
    {"zuCAMERA_GRADE_MIDDLELIMIT", Type::FLOAT, "F", "0.666"},
    {"zuCAMERA_GRADE_WHITEPOINT", Type::COMPOUND, "V4", "1 1 1 1"},
    {"zuCAMERA_GRADE_WHITEPOINT_LOW", Type::FLOAT, "F", "1"},
    {"zuCAMERA_GRADE_WHITEPOINT_MIDDLE", Type::FLOAT, "F", "1"},
    {"zuCAMERA_GRADE_WHITEPOINT_HIGH", Type::FLOAT, "F", "1"},
    {"zuCAMERA_GRADE_WHITEPOINT_MASTER", Type::FLOAT, "F", "1"},
    {"zuCAMERA_GRADE_BLACKPOINT", Type::COMPOUND, "V4", "0 0 0 0"},
    {"zuCAMERA_GRADE_BLACKPOINT_LOW", Type::FLOAT, "F", "0"},
    {"zuCAMERA_GRADE_BLACKPOINT_MIDDLE", Type::FLOAT, "F", "0"},
    {"zuCAMERA_GRADE_BLACKPOINT_HIGH", Type::FLOAT, "F", "0"},
    {"zuCAMERA_GRADE_BLACKPOINT_MASTER", Type::FLOAT, "F", "0"},
    {"zuCAMERA_GRADE_LIFT", Type::COMPOUND, "V4", "0 0 0 0"},
    {"zuCAMERA_GRADE_LIFT_LOW", Type::FLOAT, "F", "0"},
    {"zuCAMERA_GRADE_LIFT_MIDDLE", Type::FLOAT, "F", "0"},
    {"zuCAMERA_GRADE_LIFT_HIGH", Type::FLOAT, "F", "0"},
    {"zuCAMERA_GRADE_LIFT_MASTER", Type::FLOAT, "F", "0"},
    {"zuCAMERA_GRADE_GAIN", Type::COMPOUND, "V4", "1 1 1 1"},
    {"zuCAMERA_GRADE_GAIN_LOW", Type::FLOAT, "F", "1"},
    {"zuCAMERA_GRADE_GAIN_MIDDLE", Type::FLOAT, "F", "1"},
    {"zuCAMERA_GRADE_GAIN_HIGH", Type::FLOAT, "F", "1"},
    {"zuCAMERA_GRADE_GAIN_MASTER", Type::FLOAT, "F", "1"},
    {"zuCAMERA_GRADE_OFFSET", Type::COMPOUND, "V4", "0 0 0 0"},
    {"zuCAMERA_GRADE_OFFSET_LOW", Type::FLOAT, "F", "0"},
    {"zuCAMERA_GRADE_OFFSET_MIDDLE", Type::FLOAT, "F", "0"},
    {"zuCAMERA_GRADE_OFFSET_HIGH", Type::FLOAT, "F", "0"},
    {"zuCAMERA_GRADE_OFFSET_MASTER", Type::FLOAT, "F", "0"},
    {"zuCAMERA_GRADE_GAMMA", Type::COMPOUND, "V4", "1 1 1 1"},
    {"zuCAMERA_GRADE_GAMMA_LOW", Type::FLOAT, "F", "1"},
    {"zuCAMERA_GRADE_GAMMA_MIDDLE", Type::FLOAT, "F", "1"},
    {"zuCAMERA_GRADE_GAMMA_HIGH", Type::FLOAT, "F", "1"},
    {"zuCAMERA_GRADE_GAMMA_MASTER", Type::FLOAT, "F", "1"},
    {"zuCAMERA_COLORCORRECT_LOWLIMIT", Type::FLOAT, "F", "0.333"},
    {"zuCAMERA_COLORCORRECT_MIDDLELIMIT", Type::FLOAT, "F", "0.666"},
    {"zuCAMERA_COLORCORRECT_HUE", Type::COMPOUND, "V4", "0 0 0 0"},
    {"zuCAMERA_COLORCORRECT_HUE_LOW", Type::FLOAT, "F", "0"},
    {"zuCAMERA_COLORCORRECT_HUE_MIDDLE", Type::FLOAT, "F", "0"},
    {"zuCAMERA_COLORCORRECT_HUE_HIGH", Type::FLOAT, "F", "0"},
    {"zuCAMERA_COLORCORRECT_HUE_MASTER", Type::FLOAT, "F", "0"},
    {"zuCAMERA_COLORCORRECT_SATURATION", Type::COMPOUND, "V4", "0 0 0 0"},
    {"zuCAMERA_COLORCORRECT_SATURATION_LOW", Type::FLOAT, "F", "0"},
    {"zuCAMERA_COLORCORRECT_SATURATION_MIDDLE", Type::FLOAT, "F", "0"},
    {"zuCAMERA_COLORCORRECT_SATURATION_HIGH", Type::FLOAT, "F", "0"},
    {"zuCAMERA_COLORCORRECT_SATURATION_MASTER", Type::FLOAT, "F", "0"},
    {"zuCAMERA_COLORCORRECT_BRIGHTNESS", Type::COMPOUND, "V4", "0 0 0 0"},
    {"zuCAMERA_COLORCORRECT_BRIGHTNESS_LOW", Type::FLOAT, "F", "0"},
    {"zuCAMERA_COLORCORRECT_BRIGHTNESS_MIDDLE", Type::FLOAT, "F", "0"},
    {"zuCAMERA_COLORCORRECT_BRIGHTNESS_HIGH", Type::FLOAT, "F", "0"},
    {"zuCAMERA_COLORCORRECT_BRIGHTNESS_MASTER", Type::FLOAT, "F", "0"},
    {"zuCAMERA_RIMLIGHT_COLOR", Type::COMPOUND, "V3", "1 1 1"},
    {"zuCAMERA_RIMLIGHT_COLOR.x", Type::FLOAT, "F", "1"},
    {"zuCAMERA_RIMLIGHT_COLOR.y", Type::FLOAT, "F", "1"},
    {"zuCAMERA_RIMLIGHT_COLOR.z", Type::FLOAT, "F", "1"},
    {"zuCAMERA_RIMLIGHT_INTENSITY", Type::FLOAT, "F", "0"},
    {"zuCAMERA_RIMLIGHT_RINGRADIUS", Type::FLOAT, "F", "2"},
    {"zuCAMERA_RIMLIGHT_RINGDISTANCE", Type::FLOAT, "F", "4"},
    {"zuCAMERA_RIMLIGHT_RINGLOOKATOFFSET", Type::FLOAT, "F", "0"},
    {"zuCAMERA_RIMLIGHT_RINGANGLE", Type::FLOAT, "F", "90"},
    {"zuCAMERA_RIMLIGHT_SWITCHES", Type::COMPOUND, "B8", "true true true true true true true true"},
    {"zuCAMERA_RIMLIGHT_SWITCHES_0", Type::INT, "B", "true"},
    {"zuCAMERA_RIMLIGHT_SWITCHES_1", Type::INT, "B", "true"},
    {"zuCAMERA_RIMLIGHT_SWITCHES_2", Type::INT, "B", "true"},
    {"zuCAMERA_RIMLIGHT_SWITCHES_3", Type::INT, "B", "true"},
    {"zuCAMERA_RIMLIGHT_SWITCHES_4", Type::INT, "B", "true"},
    {"zuCAMERA_RIMLIGHT_SWITCHES_5", Type::INT, "B", "true"},
    {"zuCAMERA_RIMLIGHT_SWITCHES_6", Type::INT, "B", "true"},
    {"zuCAMERA_RIMLIGHT_SWITCHES_7", Type::INT, "B", "true"},
    {"zuCAMERA_LIGHTSHAFT_ENABLE", Type::INT, "B", "false"},
    {"zuCAMERA_LIGHTSHAFT_START", Type::FLOAT, "F", "0"},
    {"zuCAMERA_LIGHTSHAFT_END", Type::FLOAT, "F", "16"},
    {"zuCAMERA_LIGHTSHAFT_DENSITY", Type::FLOAT, "F", "1"},
    {"zuCAMERA_LIGHTSHAFT_INTENSITY", Type::FLOAT, "F", "1"},
    {"zuCAMERA_LIGHTSHAFT_DISTANCE", Type::FLOAT, "F", "10"},
    {"zuCAMERA_LIGHTSHAFT_ALPHA", Type::FLOAT, "F", "1"},
    {"zuCAMERA_VFOG_ENABLE", Type::INT, "B", "false"},
    {"zuCAMERA_VFOG_FOGSTART", Type::FLOAT, "F", "0"},
    {"zuCAMERA_VFOG_FOGEND", Type::FLOAT, "F", "0"},
    {"zuCAMERA_VFOG_FOGPOWER", Type::FLOAT, "F", "1"},
    {"zuCAMERA_VFOG_HEIGHTFOGSTART", Type::FLOAT, "F", "2"},
    {"zuCAMERA_VFOG_HEIGHTFOGEND", Type::FLOAT, "F", "0"},
    {"zuCAMERA_VFOG_HEIGHTFOGPOWER", Type::FLOAT, "F", "1"},
    {"zuCAMERA_VFOG_LAYER0_COLOR", Type::COMPOUND, "V3", "1 1 1"},
    {"zuCAMERA_VFOG_LAYER0_COLOR.x", Type::FLOAT, "F", "1"},
    {"zuCAMERA_VFOG_LAYER0_COLOR.y", Type::FLOAT, "F", "1"},
    {"zuCAMERA_VFOG_LAYER0_COLOR.z", Type::FLOAT, "F", "1"},
    {"zuCAMERA_VFOG_LAYER0_DIR", Type::COMPOUND, "V3", "1 0 0"},
    {"zuCAMERA_VFOG_LAYER0_DIR.x", Type::FLOAT, "F", "1"},
    {"zuCAMERA_VFOG_LAYER0_DIR.y", Type::FLOAT, "F", "0"},
    {"zuCAMERA_VFOG_LAYER0_DIR.z", Type::FLOAT, "F", "0"},
    {"zuCAMERA_VFOG_LAYER0_FOGDENSITY", Type::FLOAT, "F", "0.03"},
    {"zuCAMERA_VFOG_LAYER0_FOGFREQUENCY", Type::FLOAT, "F", "0.01"},
    {"zuCAMERA_VFOG_LAYER0_FOGSHADOWEFFECT", Type::FLOAT, "F", "0.3"},
    {"zuCAMERA_VFOG_LAYER0_FOGSPEED", Type::FLOAT, "F", "1"},
    {"zuCAMERA_VFOG_LAYER1_COLOR", Type::COMPOUND, "V3", "1 1 1"},
    {"zuCAMERA_VFOG_LAYER1_COLOR.x", Type::FLOAT, "F", "1"},
    {"zuCAMERA_VFOG_LAYER1_COLOR.y", Type::FLOAT, "F", "1"},
    {"zuCAMERA_VFOG_LAYER1_COLOR.z", Type::FLOAT, "F", "1"},
    {"zuCAMERA_VFOG_LAYER1_DIR", Type::COMPOUND, "V3", "0 0 1"},
    {"zuCAMERA_VFOG_LAYER1_DIR.x", Type::FLOAT, "F", "0"},
    {"zuCAMERA_VFOG_LAYER1_DIR.y", Type::FLOAT, "F", "0"},
    {"zuCAMERA_VFOG_LAYER1_DIR.z", Type::FLOAT, "F", "1"},
    {"zuCAMERA_VFOG_LAYER1_FOGDENSITY", Type::FLOAT, "F", "0.03"},
    {"zuCAMERA_VFOG_LAYER1_FOGFREQUENCY", Type::FLOAT, "F", "0.0071"},
    {"zuCAMERA_VFOG_LAYER1_FOGSHADOWEFFECT", Type::FLOAT, "F", "0.5"},
    {"zuCAMERA_VFOG_LAYER1_FOGSPEED", Type::FLOAT, "F", "1"},
    {"zuCAMERA_VFOG_LAYER2_COLOR", Type::COMPOUND, "V3", "1 1 1"},
    {"zuCAMERA_VFOG_LAYER2_COLOR.x", Type::FLOAT, "F", "1"},
    {"zuCAMERA_VFOG_LAYER2_COLOR.y", Type::FLOAT, "F", "1"},
    {"zuCAMERA_VFOG_LAYER2_COLOR.z", Type::FLOAT, "F", "1"},
    {"zuCAMERA_VFOG_LAYER2_DIR", Type::COMPOUND, "V3", "-1 0 -1"},
    {"zuCAMERA_VFOG_LAYER2_DIR.x", Type::FLOAT, "F", "-1"},
    {"zuCAMERA_VFOG_LAYER2_DIR.y", Type::FLOAT, "F", "0"},
    {"zuCAMERA_VFOG_LAYER2_DIR.z", Type::FLOAT, "F", "-1"},
    {"zuCAMERA_VFOG_LAYER2_FOGDENSITY", Type::FLOAT, "F", "0.3"},
    {"zuCAMERA_VFOG_LAYER2_FOGFREQUENCY", Type::FLOAT, "F", "0.08"},
    {"zuCAMERA_VFOG_LAYER2_FOGSHADOWEFFECT", Type::FLOAT, "F", "1"},
    {"zuCAMERA_VFOG_LAYER2_FOGSPEED", Type::FLOAT, "F", "1"},
    {"zuCAMERA_VFOG_LIMIT", Type::FLOAT, "F", "250"},
    {"zuCAMERA_VFOG_RATIO", Type::FLOAT, "F", "0.5"},
    {"zuCAMERA_TONECURVE_RED_COUNT", Type::INT, "N", "2"},
    {"zuCAMERA_TONECURVE_RED_CP01", Type::COMPOUND, "V4", "0 0 1 1"},
    {"zuCAMERA_TONECURVE_RED_CP23", Type::COMPOUND, "V4", "0 0 0 0"},
    {"zuCAMERA_TONECURVE_RED_CP0_X", Type::FLOAT, "FD", "0"},
    {"zuCAMERA_TONECURVE_RED_CP0_Y", Type::FLOAT, "FD", "0"},
    {"zuCAMERA_TONECURVE_RED_CP1_X", Type::FLOAT, "FD", "1"},
    {"zuCAMERA_TONECURVE_RED_CP1_Y", Type::FLOAT, "FD", "1"},
    {"zuCAMERA_TONECURVE_RED_CP2_X", Type::FLOAT, "FD", "0"},
    {"zuCAMERA_TONECURVE_RED_CP2_Y", Type::FLOAT, "FD", "0"},
    {"zuCAMERA_TONECURVE_RED_CP3_X", Type::FLOAT, "FD", "0"},
    {"zuCAMERA_TONECURVE_RED_CP3_Y", Type::FLOAT, "FD", "0"},
    {"zuCAMERA_TONECURVE_GREEN_COUNT", Type::INT, "N", "2"},
    {"zuCAMERA_TONECURVE_GREEN_CP01", Type::COMPOUND, "V4", "0 0 1 1"},
    {"zuCAMERA_TONECURVE_GREEN_CP23", Type::COMPOUND, "V4", "0 0 0 0"},
    {"zuCAMERA_TONECURVE_GREEN_CP0_X", Type::FLOAT, "FD", "0"},
    {"zuCAMERA_TONECURVE_GREEN_CP0_Y", Type::FLOAT, "FD", "0"},
    {"zuCAMERA_TONECURVE_GREEN_CP1_X", Type::FLOAT, "FD", "1"},
    {"zuCAMERA_TONECURVE_GREEN_CP1_Y", Type::FLOAT, "FD", "1"},
    {"zuCAMERA_TONECURVE_GREEN_CP2_X", Type::FLOAT, "FD", "0"},
    {"zuCAMERA_TONECURVE_GREEN_CP2_Y", Type::FLOAT, "FD", "0"},
    {"zuCAMERA_TONECURVE_GREEN_CP3_X", Type::FLOAT, "FD", "0"},
    {"zuCAMERA_TONECURVE_GREEN_CP3_Y", Type::FLOAT, "FD", "0"},
    {"zuCAMERA_TONECURVE_BLUE_COUNT", Type::INT, "N", "2"},
    {"zuCAMERA_TONECURVE_BLUE_CP01", Type::COMPOUND, "V4", "0 0 1 1"},
    {"zuCAMERA_TONECURVE_BLUE_CP23", Type::COMPOUND, "V4", "0 0 0 0"},
    {"zuCAMERA_TONECURVE_BLUE_CP0_X", Type::FLOAT, "FD", "0"},
    {"zuCAMERA_TONECURVE_BLUE_CP0_Y", Type::FLOAT, "FD", "0"},
    {"zuCAMERA_TONECURVE_BLUE_CP1_X", Type::FLOAT, "FD", "1"},
    {"zuCAMERA_TONECURVE_BLUE_CP1_Y", Type::FLOAT, "FD", "1"},
    {"zuCAMERA_TONECURVE_BLUE_CP2_X", Type::FLOAT, "FD", "0"},
    {"zuCAMERA_TONECURVE_BLUE_CP2_Y", Type::FLOAT, "FD", "0"},
    {"zuCAMERA_TONECURVE_BLUE_CP3_X", Type::FLOAT, "FD", "0"},
    {"zuCAMERA_TONECURVE_BLUE_CP3_Y", Type::FLOAT, "FD", "0"},
    {"zuCAMERA_RADIAL_BLUR_ENABLE", Type::INT, "B", "false"},
    {"zuCAMERA_RADIAL_BLUR_INNER_RADIUS", Type::FLOAT, "F", "0"},
    {"zuCAMERA_RADIAL_BLUR_OUTER_RADIUS", Type::FLOAT, "F", "0.5"},
    {"zuCAMERA_RADIAL_BLUR_INNER_SCALE", Type::FLOAT, "F", "0"},
    {"zuCAMERA_RADIAL_BLUR_OUTER_SCALE", Type::FLOAT, "F", "32"},
    {"zuCAMERA_DIRECTIONAL_BLUR_ENABLE", Type::INT, "B", "false"},
    {"zuCAMERA_DIRECTIONAL_BLUR_DIR_X", Type::FLOAT, "F", "0"},
    {"zuCAMERA_DIRECTIONAL_BLUR_DIR_Y", Type::FLOAT, "F", "0"},
    {"zuCAMERA_DIRECTIONAL_BLUR_SCALE", Type::FLOAT, "F", "1"},
    {"zuCAMERA_DIRECTIONAL_BLUR_MASK_TEXTURE", Type::COMPOUND, "T", ""},
    {"zuCAMERA_DIRECTIONAL_BLUR_UV_OFFSET_X", Type::FLOAT, "F", "0"},
    {"zuCAMERA_DIRECTIONAL_BLUR_UV_OFFSET_Y", Type::FLOAT, "F", "0"},
    {"zuCAMERA_DIRECTIONAL_BLUR_UV_SCALE_X", Type::FLOAT, "F", "1"},
    {"zuCAMERA_DIRECTIONAL_BLUR_UV_SCALE_Y", Type::FLOAT, "F", "1"},
};

// Translates the list's letters into the registrar's enumeration. Letters it does not know fall
// through to MASK_TEXTURE, so a mistyped kind in the list shows up as a kind mismatch on that row
// instead of passing unnoticed.
zuCameraKeyKind kindOf(const std::string& letters) {
  if (letters == "F") return zuCameraKeyKind::FLOAT;
  if (letters == "FD") return zuCameraKeyKind::CURVE_POINT;
  if (letters == "B") return zuCameraKeyKind::SWITCH;
  if (letters == "N") return zuCameraKeyKind::CURVE_COUNT;
  if (letters == "V3") return zuCameraKeyKind::FLOAT3;
  if (letters == "V4") return zuCameraKeyKind::FLOAT4;
  if (letters == "B8") return zuCameraKeyKind::SWITCH8;
  return zuCameraKeyKind::MASK_TEXTURE;   // T
}

// Splits at white space, and a run of spaces counts as one: "-1 0 -1" gives three words, "" gives
// none.
std::vector<std::string> words(const char* text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  // The extraction itself is the loop's condition, so the loop ends at the first read that finds
  // no further word and no empty word is added.
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// What the value read through the key holds, as the list writes it.
std::string readAs(const char* kind, const zuPackVar& v) {
  // A std::string makes the comparisons below compare characters; two const char pointers would
  // compare addresses.
  const std::string k = kind;
  std::ostringstream out;
  // Both kinds hold a plain float and read alike; what sets FD apart is checked through the row's
  // kind, not here. The fallback is a number no default in the list uses, and the suffix makes a
  // value of another type fail even if it converts: an integer 1 would not print as the bare "1"
  // the list expects. The stream prints six significant digits, the same as in listed().
  if (k == "F" || k == "FD") {
    out << v.toFloat(-12345.0f) << (v.isFloat() ? "" : " (not a float)");
  } else if (k == "B") {
    // The fallback false is also a common default, so the text alone could hide a value that is no
    // boolean; the suffix keeps the two apart.
    out << (v.toBool(false) ? "true" : "false") << (v.isBool() ? "" : " (not a boolean)");
  } else if (k == "N") {
    // As with the floats, a point count must be stored as an integer, not merely convert to 2.
    out << v.toInt(-12345) << (v.isFixed() ? "" : " (not an integer)");
  } else if (k == "V3" || k == "V4") {
    // Room for four elements serves V3 as well: if a three-element key held a fourth, it would be
    // printed too, and "1 1 1 1" would not match the listed "1 1 1".
    float f[4] = {-1, -1, -1, -1};
    const int n = v.copyTo(f, 0, 4);
    // Only the elements reported as copied are printed, so a value that is too short gives a
    // shorter text and fails, and the -1 fillers stay out of it.
    for (int i = 0; i < n; ++i) out << (i ? " " : "") << f[i];
  } else if (k == "B8") {
    // One place more than the eight switches, so that a ninth element would appear in the text and
    // break the match.
    bool b[9] = {};
    const int n = v.copyTo(b, 0, 9);
    for (int i = 0; i < n; ++i) out << (i ? " " : "") << (b[i] ? "true" : "false");
  } else {
    // The mask texture's default is the empty text, so the fallback must not be empty: a value
    // that is no string would otherwise look like a key with no mask.
    out << v.toString("(not a string)");
  }
  return out.str();
}

// The listed default as the same text: numbers to the float nearest the decimal.
std::string listed(const Expected& e) {
  // The kind decides whether the listed text can be compared as it stands or has to pass through a
  // float first.
  const std::string k = e.kind;
  // Switches, counts and the texture name are listed exactly as readAs() prints them, so they need
  // no conversion.
  if (k == "B" || k == "B8" || k == "T" || k == "N") return e.value;
  std::ostringstream out;
  const std::vector<std::string> w = words(e.value);
  // Each decimal is rounded to a float and printed by a stream with the same default format as in
  // readAs(), so both sides lose the same digits. "0.0071" becomes the nearest float and prints as
  // 0.0071 again, and "0 0 1 1" comes back with single spaces between the numbers. Comparing the
  // raw text instead would tie the test to how a number happens to be written, such as 1 against
  // 1.0.
  for (size_t i = 0; i < w.size(); ++i) out << (i ? " " : "") << float(std::strtod(w[i].c_str(), nullptr));
  return out.str();
}

// Adds nothing to SgDatabaseTest; the name of its own groups the test in the output.
class CameraEffectKeys : public SgDatabaseTest {};

// Walks the list in step with the registrar's row table and, for each key, also asks a new piece
// for its descriptor. The table answers for order, kind and checkbox; the descriptor answers for
// type, flags, accessors and the value read.
TEST_F(CameraEffectKeys, TheRegisteredKeysAreTheList) {
  // Counted from the array, so the checks and the loop follow the list when rows are added.
  constexpr size_t kListed = sizeof kKeys / sizeof kKeys[0];
  // Stops the build if a row was lost or doubled in the list, before the registrar is looked at. A
  // deliberate change in the number of keys has to change this figure too.
  static_assert(kListed == 166, "the second registrar adds 166 keys");
  // An ASSERT, because the loop indexes the registrar's rows by the length of the list; with fewer
  // rows registered it would read past their end.
  ASSERT_EQ(zu::gfw::kCameraKeyCount - zu::gfw::kFirstRegistrarRows, kListed);
  // The table holds the first registrar's rows in front, so the offset makes rows[0] the
  // counterpart of kKeys[0], the grade's low limit.
  const zuCameraKeyRow* rows = zu::gfw::zuCameraKeyRows() + zu::gfw::kFirstRegistrarRows;
  // Nothing is written to this piece during the test, so what the getters return are the defaults
  // of a new one.
  zuGrab<zuPostEffectPiece> fx = zuPostEffectPiece::create();
  for (size_t i = 0; i < kListed; ++i) {
    const Expected& e = kKeys[i];
    // Names the key in the failures of this pass, as most checks below would otherwise print only
    // the differing values.
    SCOPED_TRACE(e.key);
    // Compares the characters at the same position. A key registered in another place fails here
    // even though the lookup by name below would still find it.
    EXPECT_STREQ(rows[i].key, e.key) << "row " << i;
    // The one check that tells a curve coordinate from an ordinary float: both have type FLOAT and
    // print the same text.
    EXPECT_EQ(rows[i].kind, kindOf(e.kind));
    // Looks the key up by name through the piece, independently of the row table, so a key must be
    // both listed in its row and reachable from a post-effect piece.
    const zuPropertyDescriptor* d = fx->findPropertyDescription(zuKey(e.key));
    // Ends the test at a key that is not found, as the descriptor is dereferenced from here on.
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->type, e.type);
    // The getter is called below, so its absence has to stop the test; the setter is only required
    // to exist, and a missing one lets the other checks go on.
    ASSERT_NE(d->getter, nullptr);
    EXPECT_NE(d->setter, nullptr);
    // Numbers are animatable; the switches show a checkbox.
    EXPECT_EQ((d->flags & Flags::ANIMATABLE) != 0, e.type != Type::COMPOUND);
    // True for kind B alone: the eight-switch compound shows no checkbox though its elements do,
    // and neither does a point count, which shares the INT type with the switches.
    EXPECT_EQ(rows[i].checkbox, std::strcmp(e.kind, "B") == 0);
    // The getter is given the piece and its own descriptor, and both sides become text. For the
    // direction of fog layer 2, three floats read back as "-1 0 -1", and the listed words pass
    // through float to the same string; a failure then shows both values in readable form.
    EXPECT_EQ(readAs(e.kind, d->getter(fx.get(), d)), listed(e));
  }
}

}  // namespace
