/*
 * Decodes an Ogg Vorbis payload held in memory into blocks of 16-bit values. open() hands
 * vorbisfile four callbacks that read from source_, so the decoder object must stay in place while
 * the stream is open. Each decode() then pulls the next samples into a fresh buffer, and seek()
 * moves the stream by time. open_ records that vorbisfile holds state which close() has to
 * release.
 */
#include "mkmedia/src/sound/decoder/sounddecoderogg.h"

#include <algorithm>
#include <cstring>

#include <tremor/ivorbisfile.h>

namespace mk::sound::decoder {

// Wrapping the vorbisfile type here keeps its header out of the class header.
struct SoundDecoderOgg::File {
  OggVorbis_File vf;
};

namespace {

using Source = SoundDecoderOgg::Source;

size_t readSource(void* ptr, size_t size, size_t count, void* datasource) {
  auto* s = static_cast<Source*>(datasource);
  // The cap of 1 GiB keeps the signed arithmetic in range. The result is a byte count, which
  // equals fread's item count because vorbisfile reads with an item size of 1.
  const int64_t want = int64_t(std::min<size_t>(size * count, size_t(1) << 30));
  const int64_t n = std::clamp<int64_t>(s->size - s->position, 0, want);
  std::memcpy(ptr, s->data + s->position, size_t(n));
  s->position += n;
  return size_t(n);
}

int seekSource(void* datasource, ogg_int64_t offset, int whence) {
  auto* s = static_cast<Source*>(datasource);
  switch (whence) {
    case SEEK_SET: s->position = offset; break;
    case SEEK_CUR: s->position = std::clamp<int64_t>(s->position + offset, 0, s->size); break;
    case SEEK_END: s->position = s->size; break;
    default: return -1;
  }
  s->position = std::clamp<int64_t>(s->position, 0, s->size);
  return 0;
}

// ov_clear calls this. Nothing is freed, because the payload belongs to the caller.
int closeSource(void* datasource) {
  static_cast<Source*>(datasource)->position = 0;
  return 0;
}

long tellSource(void* datasource) { return long(static_cast<Source*>(datasource)->position); }

}  // namespace

SoundDecoderOgg::SoundDecoderOgg() : file_(std::make_unique<File>()) {}

SoundDecoderOgg::~SoundDecoderOgg() { close(); }

// Codes without a case of their own, such as OV_HOLE for a gap in the data, become -5.
int SoundDecoderOgg::mapError(int e) {
  switch (e) {
    case OV_EREAD: return -1;
    case OV_ENOTVORBIS: return -2;
    case OV_EVERSION: return -3;
    case OV_EBADHEADER: return -4;
    case OV_ENOSEEK: return -6;
    case OV_EINVAL: return -7;
    case OV_EBADLINK: return -8;
    default: return -5;
  }
}

int SoundDecoderOgg::open(const uint8_t* data, int size) {
  close();
  source_ = Source{data, std::max(size, 0), 0};
  const ov_callbacks callbacks = {readSource, seekSource, closeSource, tellSource};
  const int r = ov_open_callbacks(&source_, &file_->vf, nullptr, 0, callbacks);
  if (r < 0) return mapError(r);
  // Set before the stream is checked, so that close() also releases the vorbisfile state after a
  // -9 or -10 result. When ov_open_callbacks itself fails, vorbisfile has already cleaned up.
  open_ = true;
  const vorbis_info* info = ov_info(&file_->vf, -1);
  if (!info) return -9;
  if (info->channels > 2) return -10;
  channels_ = info->channels;
  sampleRate_ = int(info->rate);
  return 1;
}

int SoundDecoderOgg::decode(DecodedBlock& out) {
  out = DecodedBlock{};
  out.result = kEndOfData;
  if (!open_) return out.result;
  WaveBufferPtr buffer = WaveBuffer::create(kBlockBufferValues);
  if (!buffer) return out.result;
  int bitstream = 0;
  // One packet's samples at most, and never more than the speed stage can stretch in place.
  const long bytes = ov_read(&file_->vf, reinterpret_cast<char*>(buffer->data()), kMaxBlockValues * 2, &bitstream);
  if (bytes == 0) return out.result;
  if (bytes < 0) {
    out.result = mapError(int(bytes));
    return out.result;
  }
  // For stereo, 4096 bytes are 2048 values, or 1024 samples per channel. The buffer is handed over
  // only on this path; at the end or on an error out.buffer stays null.
  out.result = int(bytes);
  out.format = channels_ == 1 ? 2 : 1;
  out.valueCount = out.decodedValues = int(bytes / 2);
  out.buffer = std::move(buffer);
  return out.result;
}

int SoundDecoderOgg::seek(float seconds) {
  if (!open_) return -7;
  // The integer decoder takes milliseconds, so 1.5 seconds becomes 1500. Negative times go to the
  // start.
  const int r = ov_time_seek(&file_->vf, ogg_int64_t(double(std::max(seconds, 0.0f)) * 1000.0));
  return r < 0 ? mapError(r) : 0;
}

int SoundDecoderOgg::close() {
  if (open_) {
    ov_clear(&file_->vf);
    open_ = false;
  }
  return 1;
}

}  // namespace mk::sound::decoder
