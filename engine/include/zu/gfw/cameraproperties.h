#pragma once

// The camera parameter block by key: the property table of the post-effect piece. Every key is one
// row of a single table (key, property type, field, kind, UI spec, flags); the getters and setters
// are one function per kind, bound to the row's field. The first registrar adds the 122 keys of the
// block's core settings and the alias "preset", the second the 166 keys of grading, colour
// correction, rim light, light shafts, volumetric fog, tone curves and the two blurs.

#include <cstddef>
#include <cstdint>

namespace zu::sg {
class zuPropertyTable;
}

namespace zu::gfw {

// How a key reads and writes its field.
enum class zuCameraKeyKind : uint8_t {
  SWITCH,           // bool; an unreadable value keeps it
  TOP_SWITCH,       // bool; an unreadable value makes it false
  READ_ONLY_SWITCH, // bool; no setter
  INT32,            // signed 32-bit
  IBL_INDEX,        // signed 32-bit; a new index drops the piece's pending IBL texture name
  UINT32,           // unsigned 32-bit
  EXPOSURE_TIME,    // the shutter angle, read and written divided by 6
  FLOAT,            // 32-bit float
  CURVE_POINT,      // a tone-curve coordinate: a float whose change raises the tone-curve flag
  CURVE_COUNT,      // a tone-curve point count: kept to 0..4, a change raises the flag
  FLOAT3,           // three consecutive floats, read as an array
  FLOAT4,           // four consecutive floats
  SWITCH8,          // eight consecutive bools
  PRESET,           // the preset name: a bare name, loaded when it changes
  MASK_TEXTURE,     // the directional blur's mask texture: a "ws://" name
};

struct zuCameraKeyRow {
  const char* key;
  uint8_t type;      // zuPropertyType
  zuCameraKeyKind kind;
  uint32_t offset;   // of the field in zuCameraParameters
  bool checkbox;     // the checkbox UI spec (the switches)
  uint32_t flags;    // as registered; the table derives the rest
};

// The 289 rows in registration order: [0, kFirstRegistrarRows) the first registrar's (the alias
// "preset" among them), then the second's.
constexpr size_t kCameraKeyCount = 289;
constexpr size_t kFirstRegistrarRows = 123;
const zuCameraKeyRow* zuCameraKeyRows();

// The two registrars, run in this order on the freshly made table of the post-effect piece.
void registerCameraProperties(zu::sg::zuPropertyTable* table);
void registerCameraProperties2(zu::sg::zuPropertyTable* table);

// True for a mask texture name the directional blur may load: "ws://" and a relative path under it
// without "..", '\' or a further ':'.
bool zuIsWorkspaceTextureName(const char* name);

}  // namespace zu::gfw
