// Conditions, compute operations and the vector, bool, int and time-curve readers on arbitrary text.
#include <tinyxml2.h>

#include <cstdint>
#include <string>

#include "game/script/adv_script_engine.h"
#include "game/script/adv_definition_readers.h"
#include "game/script/adv_text.h"
#include "game/script/timing_commands.h"

using namespace brisk::game;

// Hands one text to one of four groups of readers, picked by the first byte modulo four; the rest
// of the input is the text. No result is compared, so a run fails only by crashing or by a
// sanitizer's report. Each group builds its own objects, so nothing carries over between inputs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0: {
      AdvScriptEngine engine;
      engine.setErrorSink([](const char*) {});
      engine.setVariable("a", "5");
      // The smallest 32-bit value, whose negation does not fit in 32 bits, puts arithmetic at its
      // edge.
      engine.setVariable("b", "-2147483648");
      engine.evaluateCondition(text);
      ComputeCommand compute;
      compute.engine = &engine;
      compute.ope = text;
      compute.execute();
      // The second run starts from whatever the first left in the engine.
      compute.execute();
      engine.evaluateCondition(text);
      break;
    }
    case 1: {
      AdvVec2 v2;
      AdvVec3 v3;
      AdvVec4 v4;
      bool flag = false;
      int32_t number = 0;
      float real = 0.0f;
      parseVec2(text, v2);
      parseVec3(text, v3);
      parseVec4(text, v4);
      parseBool(text, flag);
      parseInt(text, number);
      parseFloat(text, real);
      break;
    }
    case 2: {
      tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
      if (document.Parse(text.c_str(), text.size()) == tinyxml2::XML_SUCCESS && document.RootElement()) {
        AdvTimeCurve curve;
        readTimeCurve(*document.RootElement(), curve);
        readTimeCurveChild(*document.RootElement(), "curve", curve);
      }
      break;
    }
    default: {
      // The start is 0 to 6 and the last argument -1 to 3: a size of 5 gives -1.
      utf8Substring(text, data[0] % 7, static_cast<int>(size % 5) - 1);
      splitUtf8Chunks(text, 1 + data[0] % 5);
      splitString(text, ",");
      splitStringByChar(text, ':');
      stripAllTextControlCodes(replaceAll(text, "\\", "\\w"));
      break;
    }
  }
  return 0;
}
