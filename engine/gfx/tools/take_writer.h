#pragma once

// The one writer of ".take" packs: the scene baker writes its takes with it, and the tests and fuzz
// drivers write theirs (well-formed or not) with the same code. Each field is given as it stands in
// the file; an absent optional field is not written.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zu/pack/packstream.h"
#include "zu/pack/packwriter.h"

namespace scene_writers {

struct TakeCurveFields {
  std::optional<std::string> target;
  uint64_t valueType = 1;
  uint64_t interpolation = 0;
  std::vector<uint32_t> keyFrames;
  std::vector<float> values;   // written as floats (float curves) or integers (int curves)
};

struct TakeFields {
  std::optional<std::string> head = "TAKE";
  std::optional<int64_t> version = 6;
  std::optional<uint64_t> fps;
  int64_t start = 0, end = 0;
  std::optional<bool> isRepeat;
  uint64_t layerId = 0;
  std::vector<TakeCurveFields> curves;
  bool extradata = false;   // {"note": "extra"}
  zuPackVar extradataValue;  // written as the extradata instead, when it is a value
};

inline std::vector<uint8_t> takeFile(const TakeFields& f) {
  zuPackWriterInline<4096, 16> out;
  zuPackFileHeaderWriter file(out);
  {
    zuPackWriter w(&out);
    zuPackWriter::DictScope root(w);
    if (f.head) {
      w.writeKey(zuKey("head"));
      w.writeString(f.head->c_str());
    }
    if (f.version) {
      w.writeKey(zuKey("version"));
      w.writeInt(*f.version);
    }
    if (f.fps) {
      w.writeKey(zuKey("fps"));
      w.writeUInt(*f.fps);
    }
    w.writeKey(zuKey("start"));
    w.writeInt(f.start);
    w.writeKey(zuKey("end"));
    w.writeInt(f.end);
    if (f.isRepeat) {
      w.writeKey(zuKey("isRepeat"));
      w.writeBool(*f.isRepeat);
    }
    w.writeKey(zuKey("layerId"));
    w.writeUInt(f.layerId);
    if (f.extradataValue.isok()) {
      w.writeKey(zuKey("extradata"));
      w.writePackVar(f.extradataValue);
    } else if (f.extradata) {
      w.writeKey(zuKey("extradata"));
      zuPackWriter::DictScope extra(w);
      w.writeKey(zuKey("note"));
      w.writeString("extra");
    }
    w.writeKey(zuKey("curves"));
    zuPackWriter::ListScope curves(w);
    for (const TakeCurveFields& c : f.curves) {
      zuPackWriter::DictScope d(w);
      if (c.target) {
        w.writeKey(zuKey("target"));
        w.writeString(c.target->c_str());
      }
      w.writeKey(zuKey("value_type"));
      w.writeUInt(c.valueType);
      w.writeKey(zuKey("interpolation_type"));
      w.writeUInt(c.interpolation);
      w.writeKey(zuKey("keyFrames"));
      {
        zuPackWriter::ListScope keys(w);
        for (uint32_t k : c.keyFrames) w.writeUInt(k);
      }
      w.writeKey(zuKey("values"));
      zuPackWriter::ListScope values(w);
      for (float v : c.values) {
        if (c.valueType == 6)
          w.writeInt(int64_t(v));
        else
          w.writeFloat(v);
      }
    }
  }
  file.finish();
  return std::vector<uint8_t>(out.data(), out.data() + out.position());
}

}  // namespace scene_writers
