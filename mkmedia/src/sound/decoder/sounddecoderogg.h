#pragma once

#include <memory>

#include "mkmedia/src/sound/decoder/sounddecoder.h"

namespace mk::sound::decoder {

// Ogg Vorbis read from memory through the vorbisfile interface of the integer decoder. Vorbis
// errors map to the library's codes: -1 read, -2 not Vorbis, -3 version, -4 bad header, -6 not
// seekable, -7 invalid, -8 bad link, -5 anything else; -9 without stream information; -10 for more
// than two channels.
class SoundDecoderOgg : public ISoundDecoder {
public:
  SoundDecoderOgg();
  ~SoundDecoderOgg() override;

  int open(const uint8_t* data, int size) override;
  int decode(DecodedBlock& out) override;
  int seek(float seconds) override;
  int sampleRate() override { return sampleRate_; }
  int close() override;
  int kind() override { return kOgg; }

  int channels() const { return channels_; }

  // The mapping above.
  static int mapError(int vorbisError);

  struct Source {
    const uint8_t* data = nullptr;
    int64_t size = 0;
    int64_t position = 0;
  };

private:
  struct File;
  Source source_;
  int channels_ = 0;
  int sampleRate_ = 0;
  std::unique_ptr<File> file_;
  bool open_ = false;
};

}  // namespace mk::sound::decoder
