// Writes the Ogg Theora movies the movie tests and the benchmark read: movie_fixture <folder>.
//   movie_160.ogv        160x90, 300 frames at 30 fps, a keyframe every 30 frames, 4:2:0
//   movie_160_tone.ogv   the same with a Vorbis stream: 48000 Hz stereo, a steady 440 Hz tone
//   companion.ogv        the same pictures as movie_160.ogv (its sound is companion.kwd)
//   movie_640.ogv        640x360 (frame 640x368, picture 4 rows down), 12 frames
//   movie_444.ogv        160x90, 30 frames, 4:4:4
//   movie_notail.ogv     160x90, 60 frames, then 48 KiB of pages of another stream
//   bench_640.ogv, bench_1280.ogv   640x360 and 1280x720, 60 frames each, with fine detail (benchmark)
//   tone_10s.ogg         10 s of the tone as a plain Ogg Vorbis file (made into companion.kwd)
// Each picture is the pattern of movie_pattern.h with the frame's number.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

#include "mkmedia/tools/movie_pattern.h"

namespace {

struct Writer {
  FILE* out = nullptr;
  bool ok = true;
  void page(const ogg_page& p) {
    ok = ok && std::fwrite(p.header, 1, size_t(p.header_len), out) == size_t(p.header_len) &&
         std::fwrite(p.body, 1, size_t(p.body_len), out) == size_t(p.body_len);
  }
};

struct Tone {
  vorbis_info vi;
  vorbis_comment vc;
  vorbis_dsp_state vd;
  vorbis_block vb;
  ogg_stream_state os;
  long written = 0;
  static constexpr int kRate = 48000;

  void init(int serial) {
    vorbis_info_init(&vi);
    vorbis_encode_init_vbr(&vi, 2, kRate, 0.2f);
    vorbis_comment_init(&vc);
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_init(&os, serial);
  }
  // Header packets: the first goes out alone on the stream's first page.
  void headers(Writer& w, bool firstPageOnly) {
    if (firstPageOnly) {
      ogg_packet h, c, code;
      vorbis_analysis_headerout(&vd, &vc, &h, &c, &code);
      ogg_stream_packetin(&os, &h);
      ogg_page p;
      while (ogg_stream_flush(&os, &p)) w.page(p);
      ogg_stream_packetin(&os, &c);
      ogg_stream_packetin(&os, &code);
    } else {
      ogg_page p;
      while (ogg_stream_flush(&os, &p)) w.page(p);
    }
  }
  // Encodes the tone up to the given sample count and writes the pages that are complete.
  void upTo(long samples, Writer& w, bool end) {
    while (written < samples) {
      const int n = int(std::min<long>(1024, samples - written));
      float** buffer = vorbis_analysis_buffer(&vd, n);
      for (int i = 0; i < n; ++i) {
        const float v = 0.4f * float(std::sin(2 * M_PI * 440.0 * double(written + i) / kRate));
        buffer[0][i] = v;
        buffer[1][i] = v;
      }
      vorbis_analysis_wrote(&vd, n);
      written += n;
      drain(w);
    }
    if (end) {
      vorbis_analysis_wrote(&vd, 0);
      drain(w);
      ogg_page p;
      while (ogg_stream_flush(&os, &p)) w.page(p);
    }
  }
  void drain(Writer& w) {
    ogg_packet op;
    ogg_page p;
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &p)) w.page(p);
      }
    }
  }
  void clear() {
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
  }
};

struct Movie {
  int width = 160, height = 90, frames = 300;
  th_pixel_fmt format = TH_PF_420;
  bool tone = false;
  int tailBytes = 0;  // pages of another stream after the movie
  bool textured = false;  // fine detail over the picture, so decoding costs what a real movie does
};

void fillPicture(const Movie& m, int frameW, int frameH, int picY, int n, std::vector<uint8_t> planes[3],
                 th_ycbcr_buffer buffer) {
  const int xs = m.format == TH_PF_444 ? 0 : 1;
  const int ys = m.format == TH_PF_420 ? 1 : 0;
  const int cw = frameW >> xs, ch = frameH >> ys;
  planes[0].assign(size_t(frameW) * frameH, 16);
  planes[1].assign(size_t(cw) * ch, 128);
  planes[2].assign(size_t(cw) * ch, 128);
  for (int y = 0; y < m.height; ++y) {
    for (int x = 0; x < m.width; ++x) {
      const mk_movie_pattern::Ycc c = mk_movie_pattern::sample(n, x, m.width);
      int luma = c.y;
      if (m.textured) {
        // A moving diagonal ripple with a little grain.
        const unsigned h = unsigned(x) * 73856093u ^ unsigned(y) * 19349663u ^ unsigned(n) * 83492791u;
        const int ripple = int(12.0 * std::sin((x + y + 4 * n) * 0.15));
        luma = std::clamp(luma + ripple + int(h % 5) - 2, 16, 235);
      }
      planes[0][size_t(y + picY) * frameW + x] = uint8_t(luma);
      planes[1][size_t((y + picY) >> ys) * cw + (x >> xs)] = c.cb;
      planes[2][size_t((y + picY) >> ys) * cw + (x >> xs)] = c.cr;
    }
  }
  for (int p = 0; p < 3; ++p) {
    buffer[p].width = p ? cw : frameW;
    buffer[p].height = p ? ch : frameH;
    buffer[p].stride = p ? cw : frameW;
    buffer[p].data = planes[p].data();
  }
}

bool writeMovie(const std::string& path, const Movie& m) {
  Writer w;
  w.out = std::fopen(path.c_str(), "wb");
  if (!w.out) return false;
  const int frameW = (m.width + 15) & ~15, frameH = (m.height + 15) & ~15;
  const int picY = frameH - m.height > 0 ? (frameH - m.height) / 2 : 0;
  th_info ti;
  th_info_init(&ti);
  ti.frame_width = unsigned(frameW);
  ti.frame_height = unsigned(frameH);
  ti.pic_width = unsigned(m.width);
  ti.pic_height = unsigned(m.height);
  ti.pic_x = 0;
  ti.pic_y = unsigned(picY);
  ti.fps_numerator = 30;
  ti.fps_denominator = 1;
  ti.aspect_numerator = 1;
  ti.aspect_denominator = 1;
  ti.colorspace = TH_CS_UNSPECIFIED;
  ti.pixel_fmt = m.format;
  ti.target_bitrate = 0;
  ti.quality = m.textured ? 32 : 56;
  ti.keyframe_granule_shift = 5;
  th_enc_ctx* enc = th_encode_alloc(&ti);
  th_info_clear(&ti);
  if (!enc) {
    std::fclose(w.out);
    return false;
  }
  int keyframe = 30;
  th_encode_ctl(enc, TH_ENCCTL_SET_KEYFRAME_FREQUENCY_FORCE, &keyframe, sizeof keyframe);
  ogg_stream_state vs;
  ogg_stream_init(&vs, 0x7468656f);
  th_comment tc;
  th_comment_init(&tc);
  ogg_packet op;
  ogg_page page;
  // Theora's first header alone on the first page, then the Vorbis first page, then the rest.
  bool first = true;
  std::vector<ogg_packet> rest;
  while (th_encode_flushheader(enc, &tc, &op) > 0) {
    ogg_stream_packetin(&vs, &op);
    if (first) {
      while (ogg_stream_flush(&vs, &page)) w.page(page);
      first = false;
    }
  }
  Tone tone;
  if (m.tone) {
    tone.init(0x766f72);
    tone.headers(w, true);
  }
  while (ogg_stream_flush(&vs, &page)) w.page(page);
  if (m.tone) tone.headers(w, false);

  std::vector<uint8_t> planes[3];
  th_ycbcr_buffer buffer;
  for (int n = 0; n < m.frames; ++n) {
    fillPicture(m, frameW, frameH, picY, n, planes, buffer);
    if (th_encode_ycbcr_in(enc, buffer) != 0) w.ok = false;
    const int last = n == m.frames - 1;
    while (th_encode_packetout(enc, last, &op) > 0) {
      ogg_stream_packetin(&vs, &op);
    }
    if (m.tone) tone.upTo(long(n + 1) * Tone::kRate / 30, w, last);
    while (last ? ogg_stream_flush(&vs, &page) : ogg_stream_pageout(&vs, &page)) w.page(page);
  }
  if (m.tone) tone.clear();
  ogg_stream_clear(&vs);
  th_comment_clear(&tc);
  th_encode_free(enc);

  if (m.tailBytes > 0) {
    // Pages of a stream nobody reads, so the end of the file holds no picture page.
    ogg_stream_state other;
    ogg_stream_init(&other, 0x6f746872);
    std::mt19937 random(7);
    std::vector<uint8_t> bytes(1000);
    long written = 0;
    for (int i = 0; written < m.tailBytes; ++i) {
      for (auto& b : bytes) b = uint8_t(random());
      ogg_packet p{};
      p.packet = bytes.data();
      p.bytes = long(bytes.size());
      p.b_o_s = i == 0;
      p.granulepos = i;
      p.packetno = i;
      ogg_stream_packetin(&other, &p);
      while (ogg_stream_flush(&other, &page)) {
        w.page(page);
        written += page.header_len + page.body_len;
      }
    }
    ogg_stream_clear(&other);
  }
  return std::fclose(w.out) == 0 && w.ok;
}

bool writeTone(const std::string& path, int seconds) {
  Writer w;
  w.out = std::fopen(path.c_str(), "wb");
  if (!w.out) return false;
  Tone tone;
  tone.init(0x746f6e);
  tone.headers(w, true);
  tone.headers(w, false);
  tone.upTo(long(seconds) * Tone::kRate, w, true);
  tone.clear();
  return std::fclose(w.out) == 0 && w.ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: movie_fixture <folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  struct Job {
    const char* name;
    Movie movie;
  };
  const Job jobs[] = {
      {"movie_160.ogv", {}},
      {"movie_160_tone.ogv", {160, 90, 300, TH_PF_420, true, 0}},
      {"companion.ogv", {}},
      {"movie_640.ogv", {640, 360, 12, TH_PF_420, false, 0}},
      {"movie_444.ogv", {160, 90, 30, TH_PF_444, false, 0}},
      {"movie_notail.ogv", {160, 90, 60, TH_PF_420, false, 48 * 1024}},
      {"bench_640.ogv", {640, 360, 60, TH_PF_420, false, 0, true}},
      {"bench_1280.ogv", {1280, 720, 60, TH_PF_420, false, 0, true}},
  };
  for (const Job& job : jobs) {
    if (!writeMovie(dir + "/" + job.name, job.movie)) {
      std::fprintf(stderr, "movie_fixture: cannot write %s\n", job.name);
      return 1;
    }
  }
  if (!writeTone(dir + "/tone_10s.ogg", 10)) {
    std::fprintf(stderr, "movie_fixture: cannot write tone_10s.ogg\n");
    return 1;
  }
  return 0;
}
