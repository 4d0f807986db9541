// Sound data from files and patches: the kwd container's preparation, then the decoder its payload
// selects, opened and decoded (with a seek) on arbitrary bytes.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "mkmedia/src/sound/decoder/sounddecoderogg.h"
#include "mkmedia/src/sound/decoder/sounddecoderwav.h"
#include "mkmedia/src/sound/kwd/kwdcontainer.h"

// Sends one input through container preparation and a decoder picked by the payload's leading
// bytes; input rejected at any stage returns early.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The 1 MiB cap also keeps the size casts to int below in range.
  if (size > (1u << 20)) return 0;
  // A writable copy, since the fuzzer's input is const. The payload points into it, so it must
  // outlive the decoder.
  std::vector<uint8_t> block(data, data + size);
  mk::sound::kwd::Prepared prepared;
  if (!mk::sound::kwd::prepare(block.data(), int(block.size()), &prepared)) return 0;
  const uint8_t* payload = block.data() + prepared.payloadOffset;
  const int payloadSize = int(block.size()) - prepared.payloadOffset;
  std::unique_ptr<mk::sound::decoder::ISoundDecoder> decoder;
  // Each size test runs before its memcmp, so a short payload is not overread: "WAVE" ends at byte
  // 8 + 4 = 12.
  if (payloadSize >= 3 && std::memcmp(payload, "Ogg", 3) == 0) {
    decoder = std::make_unique<mk::sound::decoder::SoundDecoderOgg>();
  } else if (payloadSize >= 12 && std::memcmp(payload, "RIFF", 4) == 0 && std::memcmp(payload + 8, "WAVE", 4) == 0) {
    decoder = std::make_unique<mk::sound::decoder::SoundDecoderWav>();
  } else {
    return 0;
  }
  if (decoder->open(payload, payloadSize) != 1) return 0;
  mk::sound::DecodedBlock out;
  for (int i = 0; i < 64 && decoder->decode(out) > 0; ++i) {
  }
  decoder->seek(0.01f);
  decoder->decode(out);
  decoder->close();
  return 0;
}
