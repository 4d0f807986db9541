// The WAV chunk walk over arbitrary bytes behind a RIFF/WAVE header, then every block it accepts.
#include <cstdint>
#include <cstring>
#include <vector>

#include "mkmedia/src/sound/decoder/sounddecoderwav.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<uint8_t> wav = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  wav.insert(wav.end(), data, data + size);
  mk::sound::decoder::SoundDecoderWav decoder;
  if (decoder.open(wav.data(), int(wav.size())) != 1) return 0;
  mk::sound::DecodedBlock out;
  while (decoder.decode(out) > 0) {
  }
  return 0;
}
