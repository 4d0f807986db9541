// Writes the Ogg Vorbis files the sound tests read: ogg_fixture <folder>.
//   sine_<c>ch.ogg  44100 Hz, c = 1, 2, 6 channels, 1 s of a 441 Hz sine at half scale
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include <vorbis/vorbisenc.h>

namespace {

bool encode(const std::string& path, int channels, int rate, int frames) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  vorbis_info vi;
  vorbis_info_init(&vi);
  // A refused setup must still close the file that is already open.
  if (vorbis_encode_init_vbr(&vi, channels, rate, 0.3f) != 0) {
    std::fclose(out);
    return false;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  // Adding the channel count gives each of the three files its own stream serial number.
  ogg_stream_init(&os, 0x6b7764 + channels);
  ogg_packet header, comment, code;
  vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comment);
  ogg_stream_packetin(&os, &code);
  ogg_page og;
  bool ok = true;
  // A failed write makes ok stay false: later pages are skipped, and the caller learns of it from
  // the final return.
  auto write = [&](const ogg_page& page) {
    ok = ok && std::fwrite(page.header, 1, size_t(page.header_len), out) == size_t(page.header_len) &&
         std::fwrite(page.body, 1, size_t(page.body_len), out) == size_t(page.body_len);
  };
  while (ogg_stream_flush(&os, &og)) write(og);

  // Moves finished blocks from the analyser through the bitrate stage into pages.
  // ogg_stream_pageout hands out only pages that are full enough, so a partial one stays in os
  // until the flush at the end.
  auto drain = [&] {
    ogg_packet op;
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og)) write(og);
      }
    }
  };
  const int chunk = 1024;
  for (int at = 0; at < frames; at += chunk) {
    // The last chunk is shorter: 44100 frames make 43 chunks of 1024 and one of 68.
    const int n = std::min(chunk, frames - at);
    float** buffer = vorbis_analysis_buffer(&vd, n);
    for (int i = 0; i < n; ++i) {
      // At 44100 Hz a period is exactly 100 samples, with the peak of 0.5 at sample 25. All
      // channels carry the same value.
      const float v = 0.5f * float(std::sin(2 * M_PI * 441.0 * (at + i) / rate));
      for (int c = 0; c < channels; ++c) buffer[c][i] = v;
    }
    vorbis_analysis_wrote(&vd, n);
    drain();
  }
  // A count of zero tells the encoder that the input has ended. The drain after it collects the
  // remaining blocks, including the one that marks the end of the stream.
  vorbis_analysis_wrote(&vd, 0);
  drain();
  while (ogg_stream_flush(&os, &og)) write(og);
  // Cleared in reverse order of dependence: the block refers to vd, and vd refers to vi.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  // fclose stands first so that the file is closed even when a write has failed.
  return std::fclose(out) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ogg_fixture <folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  // Stops at the first file that fails; those written before it remain.
  for (int channels : {1, 2, 6}) {
    if (!encode(dir + "/sine_" + std::to_string(channels) + "ch.ogg", channels, 44100, 44100)) {
      std::fprintf(stderr, "ogg_fixture: cannot write into %s\n", dir.c_str());
      return 1;
    }
  }
  return 0;
}
