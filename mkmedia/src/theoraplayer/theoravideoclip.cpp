/*
 * Plays a Theora clip, with optional Vorbis sound, from an Ogg byte source. create reads the
 * headers, measures the duration and rewinds; decodeNextFrame then pulls packets, calls readData
 * for more pages and converts pictures into the frame queue, from which getNextFrame picks by the
 * clock. decodeAudio drains the sound stream under audioLock_. seekRequest_ is a time in seconds
 * when 0 or more, -2 while a keyframe is being looked for and -1 when idle. restarted_ means the
 * decoder has gone back to the start while the clock may still be in the old pass.
 */
#include "mkmedia/src/theoraplayer/theoravideoclip.h"

#include <ogg/ogg.h>
#include <theora/theoradec.h>
#include <tremor/ivorbiscodec.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "mkmedia/src/sound/util/debuglog.h"
#include "mkmedia/src/sound/util/soundclock.h"
#include "mkmedia/soundmemoryallocator.h"
#include "platform/gpu/types.h"
#include "mkmedia/src/theoraplayer/theoraaudiointerface.h"
#include "mkmedia/src/theoraplayer/theoracolour.h"
#include "mkmedia/src/theoraplayer/theoradatasource.h"
#include "mkmedia/src/theoraplayer/theoravideomanager.h"

namespace mk::theora {

namespace {
constexpr int kReadBlock = 4096;
// Ten read blocks: the furthest from the end of the file that scanDuration looks.
constexpr int kDurationWindow = 40960;
// The largest frame a clip takes: each side within the largest texture, and at most the pixels of an
// 8192 x 4320 picture. The codec's tables and the frame queue grow with the frame, so a header claiming
// more is refused before either is made.
constexpr int kMaxFrameSide = int(platform::gpu::kMaxTextureSize);
// That is 35,389,440 pixels; at 4 bytes each a frame takes 141,557,760 bytes, which fits an int.
constexpr int64_t kMaxFramePixels = int64_t(8192) * 4320;
}  // namespace

// The codec libraries' states of one clip.
struct CodecState {
  ogg_sync_state sync;
  ogg_stream_state videoStream;
  ogg_stream_state audioStream;
  th_info info;
  th_comment comment;
  // Kept for the clip's whole life, because resetDecoder and seek build new decoders from it.
  th_setup_info* setup = nullptr;
  th_dec_ctx* decoder = nullptr;
  vorbis_info vorbisInfo;
  vorbis_comment vorbisComment;
  vorbis_dsp_state vorbisDsp;
  vorbis_block vorbisBlock;
  // These flags tell the destructor which of the states below the headers were set up and need
  // clearing.
  bool videoStreamInit = false;
  bool audioStreamInit = false;
  bool synthesisInit = false;
};

TheoraVideoClip::TheoraVideoClip(TheoraVideoManager* manager, TheoraAudioInterfaceFactory* audioFactory)
    : manager_(manager), audioFactory_(audioFactory) {}

TheoraVideoClip::~TheoraVideoClip() {
  // Must come first: a worker that still has the clip uses the source, queue and codec state freed
  // below.
  waitForWorker();
  defaultTimer_.reset();
  source_.reset();
  queue_.reset();
  if (audio_) {
    std::lock_guard<std::mutex> lock(audioLock_);
    delete audio_;
    audio_ = nullptr;
  }
  if (codec_) {
    CodecState& c = *codec_;
    if (c.decoder) th_decode_free(c.decoder);
    if (c.setup) th_setup_free(c.setup);
    if (c.videoStreamInit) ogg_stream_clear(&c.videoStream);
    if (c.audioStreamInit) ogg_stream_clear(&c.audioStream);
    if (c.synthesisInit) {
      vorbis_block_clear(&c.vorbisBlock);
      vorbis_dsp_clear(&c.vorbisDsp);
    }
    vorbis_comment_clear(&c.vorbisComment);
    vorbis_info_clear(&c.vorbisInfo);
    th_comment_clear(&c.comment);
    th_info_clear(&c.info);
    ogg_sync_clear(&c.sync);
    // The state was built by placement new in a block from the sound allocator, so it is destroyed
    // by hand before the block goes back.
    c.~CodecState();
    mk::sound::SoundMemoryAllocator::freeMem(codec_);
  }
}

// Polls once a millisecond until the manager no longer has this clip assigned; returns at once
// without a manager.
void TheoraVideoClip::waitForWorker() {
  while (manager_ && manager_->isAssigned(this)) mk::sound::clock::sleepMilliseconds(1);
}

// Builds the clip in stages and returns false at the first that fails. loaded_ is set last, so
// after a failure the playback methods that test it do nothing, and the destructor frees what was
// made.
bool TheoraVideoClip::create(std::unique_ptr<TheoraDataSource> source, int outputMode, int frameCount) {
  void* block = mk::sound::SoundMemoryAllocator::allocMem(int(sizeof(CodecState)), "TheoraVideoClip", 66);
  if (!block) return false;
  codec_ = new (block) CodecState();
  CodecState& c = *codec_;
  // These run before any other return, because the destructor clears all five whenever codec_ is
  // set.
  ogg_sync_init(&c.sync);
  th_info_init(&c.info);
  th_comment_init(&c.comment);
  vorbis_info_init(&c.vorbisInfo);
  vorbis_comment_init(&c.vorbisComment);

  source_ = std::move(source);
  if (!source_) return false;
  name_ = source_->repr();
  outputMode_ = requestedOutputMode_ = outputMode;
  defaultTimer_ = std::make_unique<TheoraTimer>();
  timer_ = defaultTimer_.get();
  frameCount_ = frameCount;
  queue_ = std::make_unique<TheoraFrameQueue>(this);

  if (bytesPerPixel(outputMode) == 0) return false;
  if (!readHeaders()) return false;

  width_ = int(c.info.frame_width);
  height_ = int(c.info.frame_height);
  // Rows are as wide as the full coded frame; the visible picture is a rectangle inside it, kept
  // in the subFrame fields.
  stride_ = width_;
  subFrameWidth_ = int(c.info.pic_width);
  subFrameHeight_ = int(c.info.pic_height);
  subFrameX_ = int(c.info.pic_x);
  subFrameY_ = int(c.info.pic_y);
  // Sizes from the stream are outside bytes: checked before the codec or the frame queue sees them
  // (the bound keeps a frame's bytes well inside the 32-bit size fields).
  if (width_ <= 0 || height_ <= 0 || width_ > kMaxFrameSide || height_ > kMaxFrameSide ||
      int64_t(width_) * height_ > kMaxFramePixels) {
    mk::sound::debug::print("%s: frame %d x %d refused (a movie frame has 1 to %d pixels a side, %lld in all)",
                            name_.c_str(), width_, height_, kMaxFrameSide, static_cast<long long>(kMaxFramePixels));
    refusedPicture_ = true;
    return false;
  }
  bufferSize_ = bytesPerPixel(outputMode) * stride_ * height_;
  c.decoder = th_decode_alloc(&c.info, c.setup);
  if (!c.decoder) return false;
  if (!queue_->setSize(std::max(frameCount_, 0), bufferSize_)) {
    refusedPicture_ = true;
    return false;
  }

  scanDuration();
  // The scan left the source near its end and part of a page in the sync buffer, so both are reset
  // before playback. The header packets are read again from byte 0; the decoder refuses them and
  // decodeNextFrame passes on.
  ogg_sync_reset(&c.sync);
  source_->seek(0);
  // Any count above 0 is 3 here, since readHeaders returns true only with a full set or none.
  // Synthesis needs all three headers.
  if (vorbisHeaders_ > 0) {
    vorbis_synthesis_init(&c.vorbisDsp, &c.vorbisInfo);
    vorbis_block_init(&c.vorbisDsp, &c.vorbisBlock);
    c.synthesisInit = true;
    audio_ = audioFactory_ ? audioFactory_->createInstance(this, c.vorbisInfo.channels, int(c.vorbisInfo.rate))
                           : nullptr;
    // The sound output's clock replaces the default one, so pictures follow the sound that is
    // heard.
    if (audio_) timer_ = audio_->timer();
  }
  loaded_ = true;
  return true;
}

// Works in two phases: opening pages identify the streams, then the remaining headers are taken
// until Theora has three and Vorbis has three or none. Returns false without a picture stream, on
// a bad Theora header, or when the data ends early.
bool TheoraVideoClip::readHeaders() {
  CodecState& c = *codec_;
  ogg_page page;
  ogg_packet packet;
  auto readBlock = [&] {
    char* buffer = ogg_sync_buffer(&c.sync, kReadBlock);
    const int n = source_->read(buffer, kReadBlock);
    if (n > 0) ogg_sync_wrote(&c.sync, n);
    return n > 0;
  };
  // Beginning-of-stream pages: find the picture stream (and the sound stream when sound is wanted).
  bool headerPhase = true;
  bool pendingPage = false;
  while (headerPhase) {
    if (!readBlock()) break;
    while (ogg_sync_pageout(&c.sync, &page) > 0) {
      // The first page that does not open a stream ends the phase. It is already out of the sync
      // buffer, so it is kept and queued after the loop, or its packets would be lost.
      if (!ogg_page_bos(&page)) {
        pendingPage = true;
        headerPhase = false;
        break;
      }
      ogg_stream_state test;
      ogg_stream_init(&test, ogg_page_serialno(&page));
      ogg_stream_pagein(&test, &page);
      const bool got = ogg_stream_packetout(&test, &packet) == 1;
      if (got && theoraHeaders_ == 0 && th_decode_headerin(&c.info, &c.comment, &c.setup, &packet) > 0) {
        // The copy takes over the heap buffers that test points to, so test must not be cleared on
        // this path.
        std::memcpy(&c.videoStream, &test, sizeof test);
        c.videoStreamInit = true;
        theoraHeaders_ = 1;
      } else if (got && audioFactory_ && vorbisHeaders_ == 0 &&
                 vorbis_synthesis_headerin(&c.vorbisInfo, &c.vorbisComment, &packet) == 0) {
        std::memcpy(&c.audioStream, &test, sizeof test);
        c.audioStreamInit = true;
        vorbisHeaders_ = 1;
      } else {
        ogg_stream_clear(&test);
      }
    }
  }
  if (theoraHeaders_ == 0) return false;
  if (pendingPage) queuePage(&page);
  // The remaining header packets.
  while ((theoraHeaders_ < 3) || (vorbisHeaders_ > 0 && vorbisHeaders_ < 3)) {
    int r;
    // packetout gives 0 when another page is needed and a negative value for a gap. The count is
    // tested first, so the loop stops at three and leaves the first picture packet in the stream.
    while (theoraHeaders_ < 3 && (r = ogg_stream_packetout(&c.videoStream, &packet)) != 0) {
      if (r < 0 || th_decode_headerin(&c.info, &c.comment, &c.setup, &packet) <= 0) return false;
      ++theoraHeaders_;
    }
    while (vorbisHeaders_ > 0 && vorbisHeaders_ < 3 && (r = ogg_stream_packetout(&c.audioStream, &packet)) != 0) {
      if (r < 0 || vorbis_synthesis_headerin(&c.vorbisInfo, &c.vorbisComment, &packet) != 0) {
        // A broken sound stream: the picture still plays.
        ogg_stream_clear(&c.audioStream);
        // Stops later pages from going to the cleared stream and the destructor from clearing it
        // again.
        c.audioStreamInit = false;
        vorbisHeaders_ = 0;
        break;
      }
      ++vorbisHeaders_;
    }
    if (theoraHeaders_ >= 3 && (vorbisHeaders_ == 0 || vorbisHeaders_ >= 3)) break;
    // Pages already buffered are used up before more bytes are read.
    if (ogg_sync_pageout(&c.sync, &page) > 0) {
      queuePage(&page);
    } else if (!readBlock()) {
      return false;
    }
  }
  return true;
}

// Routes a page to its stream by serial number; pages of other streams are dropped.
void TheoraVideoClip::queuePage(void* p) {
  CodecState& c = *codec_;
  auto* page = static_cast<ogg_page*>(p);
  if (c.videoStreamInit && ogg_page_serialno(page) == c.videoStream.serialno) {
    ogg_stream_pagein(&c.videoStream, page);
  } else if (c.audioStreamInit && ogg_page_serialno(page) == c.audioStream.serialno) {
    std::lock_guard<std::mutex> lock(audioLock_);
    ogg_stream_pagein(&c.audioStream, page);
  }
}

// Turns a granule position into a frame index from 0. The upper part is the keyframe's number, the
// low keyframe_granule_shift bits the frames since it. With shift 6, granule 643 is 10 and 3, so
// 13, less 1 for streams from 3.2.1 on, which count from 1: index 12. It works on the low 32 bits,
// so granules must fit them.
int TheoraVideoClip::frameIndexOfGranule(int64_t granule) const {
  const CodecState& c = *codec_;
  const uint32_t low = uint32_t(granule);
  const int shift = c.info.keyframe_granule_shift;
  const uint32_t keyframe = shift < 32 ? low >> shift : 0;
  const uint32_t delta = low - (shift < 32 ? keyframe << shift : 0);
  return int(int64_t(keyframe) + delta - (isVersion321() ? 1 : 0));
}

bool TheoraVideoClip::isVersion321() const {
  const th_info& i = codec_->info;
  return i.version_major > 3 ||
         (i.version_major == 3 && (i.version_minor > 2 || (i.version_minor == 2 && i.version_subminor >= 1)));
}

float TheoraVideoClip::getFps() const {
  if (!codec_ || codec_->info.fps_denominator == 0) return 0.0f;
  return float(double(codec_->info.fps_numerator) / codec_->info.fps_denominator);
}

// Finds the duration from the last timed picture pages, without decoding. It scans the last 4096
// bytes and widens that by a block until a page is found or 40960 bytes are covered. An index of
// 99 at 25 frames a second makes 100 frames, so 4.0 seconds.
void TheoraVideoClip::scanDuration() {
  CodecState& c = *codec_;
  const int64_t size = source_->size();
  for (int window = kReadBlock; window <= kDurationWindow && duration_ <= 0; window += kReadBlock) {
    // A file shorter than the window is scanned from its start, once.
    const int64_t start = std::max<int64_t>(0, size - window);
    source_->seek(start);
    ogg_sync_reset(&c.sync);
    int64_t left = size - start;
    ogg_page page;
    while (left > 0) {
      const int want = int(std::min<int64_t>(left, kReadBlock));
      char* buffer = ogg_sync_buffer(&c.sync, want);
      const int n = source_->read(buffer, want);
      if (n <= 0) break;
      ogg_sync_wrote(&c.sync, n);
      left -= n;
      while (ogg_sync_pageout(&c.sync, &page) > 0) {
        if (ogg_page_serialno(&page) != c.videoStream.serialno) continue;
        const int64_t granule = ogg_page_granulepos(&page);
        // A granule of -1 marks a page on which no packet ends, so it carries no time.
        if (granule < 0) continue;
        const int frames = frameIndexOfGranule(granule) + 1;
        if (c.info.fps_numerator == 0) continue;
        const float d = float(double(frames) * c.info.fps_denominator / c.info.fps_numerator);
        if (d > duration_) {
          duration_ = d;
          numFrames_ = frames;
        }
      }
    }
    if (start == 0) break;
  }
  if (duration_ <= 0) {
    // Negative means unknown: tests for duration_ > 0 then fail, and decodeNextFrame raises the
    // value as pictures arrive.
    duration_ = -1.0f;
    mk::sound::debug::print("%s: unable to determine file duration!", name_.c_str());
  } else {
    mk::sound::debug::print("%s: file duration is %.3f seconds", name_.c_str(), double(duration_));
  }
}

// Feeds pages to both streams. With sound it reads on until the sound reaches a second past the
// clock, so at 3.0 it stops at 4.0 or later. Returns false at the end of the data, after either
// rewinding a looping clip or setting endOfFile_.
bool TheoraVideoClip::readData() {
  CodecState& c = *codec_;
  ogg_page page;
  for (;;) {
    char* buffer = ogg_sync_buffer(&c.sync, kReadBlock);
    const int n = source_->read(buffer, kReadBlock);
    if (n <= 0) {
      if (looping_) {
        resetDecoder();
      } else {
        endOfFile_.store(true);
      }
      return false;
    }
    ogg_sync_wrote(&c.sync, n);
    while (ogg_sync_pageout(&c.sync, &page) > 0) {
      const int serial = ogg_page_serialno(&page);
      if (c.videoStreamInit && serial == c.videoStream.serialno) {
        ogg_stream_pagein(&c.videoStream, &page);
      } else if (c.audioStreamInit && serial == c.audioStream.serialno) {
        const int64_t granule = ogg_page_granulepos(&page);
        // A Vorbis granule counts samples: 88200 at 44100 a second is 2.0 seconds.
        const float audioTime = granule == -1 ? -1.0f : float(double(granule) / c.vorbisInfo.rate);
        if (seekRequest_.load() == -2.0f && !metAudioGranule_) {
          // Searching for a keyframe: sound before the first timed page is not wanted.
          if (granule >= 0) metAudioGranule_ = true;
          continue;
        }
        if (audioTime >= 0) lastAudioTime_ = audioTime;
        // Without this, sound shorter than the picture would never get a second ahead, and the
        // loop would read to the end of the file.
        if (ogg_page_eos(&page)) audioEnded_ = true;
        std::lock_guard<std::mutex> lock(audioLock_);
        ogg_stream_pagein(&c.audioStream, &page);
      }
    }
    if (vorbisHeaders_ == 0) return true;
    // After a rewind the clock still shows the end of the old pass while the pages start from 0,
    // so they are compared with 0.
    const float clockTime = restarted_.load() ? 0.0f : timer_->getTime();
    if (lastAudioTime_ >= clockTime + 1.0f || audioEnded_) return true;
  }
}

// Takes decoding back to byte 0 but leaves the clock and the queued frames alone. It sets
// restarted_, so callers that also move the clock must clear it afterwards.
void TheoraVideoClip::resetDecoder() {
  CodecState& c = *codec_;
  restarted_.store(true);
  if (c.decoder) th_decode_free(c.decoder);
  c.decoder = th_decode_alloc(&c.info, c.setup);
  ogg_stream_reset(&c.videoStream);
  if (vorbisHeaders_ > 0) {
    std::lock_guard<std::mutex> lock(audioLock_);
    ogg_packet packet;
    // Decodes the leftover packets and throws their samples away, so none from the old position
    // come out later.
    while (ogg_stream_packetout(&c.audioStream, &packet) > 0) {
      if (vorbis_synthesis(&c.vorbisBlock, &packet) == 0) vorbis_synthesis_blockin(&c.vorbisDsp, &c.vorbisBlock);
    }
    int32_t** pcm;
    int pending;
    while ((pending = vorbis_synthesis_pcmout(&c.vorbisDsp, &pcm)) > 0) vorbis_synthesis_read(&c.vorbisDsp, pending);
    ogg_stream_reset(&c.audioStream);
  }
  ogg_sync_reset(&c.sync);
  source_->seek(0);
  // No timed sound seen yet, so readData fills up again from the start.
  lastAudioTime_ = -1.0f;
  audioEnded_ = false;
  endOfFile_.store(false);
}

// Decodes one picture into a free queue frame. Returns -1 when not loaded or at the end of the
// file, 0 when no frame is free, and 1 otherwise, including when the data ran out and the claimed
// frame was given back.
int TheoraVideoClip::decodeNextFrame() {
  if (!loaded_ || endOfFile_.load()) return -1;
  CodecState& c = *codec_;
  TheoraVideoFrame* frame = queue_->requestEmptyFrame();
  if (!frame) return 0;
  ogg_packet packet;
  int skipped = 0;
  ogg_int64_t granule = 0;
  float time = 0.0f;
  int frameNumber = 0;
  for (;;) {
    const int r = ogg_stream_packetout(&c.videoStream, &packet);
    if (r < 0) continue;  // a gap in the stream
    if (r == 0) {
      if (!readData()) {
        queue_->lock();
        frame->inUse = 0;
        queue_->unlock();
        return 1;
      }
      continue;
    }
    if (seekRequest_.load() == -2.0f) {
      if (packet.bytes > 0 && (packet.packet[0] & 0x80)) continue;  // a header packet (at the start)
      // Bit 0x40 marks a picture that depends on earlier ones, and an empty packet repeats the
      // last one. Neither can start decoding, but both count as frames.
      if (packet.bytes == 0 || (packet.packet[0] & 0x40)) {
        ++skipped;
        continue;
      }
      // The decoder counts only the packets it was given: the keyframe's number is that of the
      // page the search landed after plus the packets skipped since; the decoder takes it as the
      // keyframe's own granule.
      const int keyframe = seekBaseFrame_ + skipped + 1;
      // For frame 50 with shift 6 in a 3.2.1 stream: 51 << 6 = 3264, which frameIndexOfGranule
      // turns back into 50.
      ogg_int64_t keyGranule = ogg_int64_t(keyframe + (isVersion321() ? 1 : 0)) << c.info.keyframe_granule_shift;
      th_decode_ctl(c.decoder, TH_DECCTL_SET_GRANPOS, &keyGranule, sizeof keyGranule);
      seekRequest_.store(-1.0f);
      if (skipped > 0) {
        mk::sound::debug::print("%s[seek]: skipped %d frames while searching for keyframe", name_.c_str(), skipped);
      }
    }
    if (th_decode_packetin(c.decoder, &packet, &granule) < 0) continue;
    // This is the end of the frame: frame 0 at 25 a second gives 0.04, so the last frame's time
    // matches the scanned duration.
    time = float(th_granule_time(c.decoder, granule));
    frameNumber = frameIndexOfGranule(granule);
    if (time > duration_) duration_ = time;
    // Late pictures are decoded, since later ones depend on them, but not converted. After a
    // rewind the small new times are not late: the clock has yet to wrap.
    if (time < timer_->getTime() && !restarted_.load()) {
      mk::sound::debug::print("%s: pre-dropped frame %d", name_.c_str(), frameNumber);
      ++droppedFrames_;
      continue;
    }
    break;
  }
  th_ycbcr_buffer planes;
  // The planes point into the decoder's own memory, so they are converted before another packet
  // goes in.
  th_decode_ycbcr_out(c.decoder, planes);
  frame->timeToDisplay = time;
  frame->iteration = iteration_;
  frame->frameNumber = frameNumber;
  Picture picture;
  for (int p = 0; p < 3; ++p) {
    picture.plane[p].data = planes[p].data;
    picture.plane[p].stride = planes[p].stride;
    picture.plane[p].width = planes[p].width;
    picture.plane[p].height = planes[p].height;
  }
  // The chroma subsampling comes from the stream's pixel format.
  picture.chromaShiftX = c.info.pixel_fmt == TH_PF_444 ? 0 : 1;
  picture.chromaShiftY = c.info.pixel_fmt == TH_PF_420 ? 1 : 0;
  // Keeps the conversion within the queue buffer, which was sized from stride_ and height_.
  picture.plane[0].width = std::min(picture.plane[0].width, stride_);
  picture.plane[0].height = std::min(picture.plane[0].height, height_);
  manager_->convert(outputMode_, picture, frame->buffer, int64_t(stride_) * bytesPerPixel(outputMode_));
  queue_->lock();
  // Set last, once the pixels are complete, because getFirstAvailableFrame offers the frame from
  // here on.
  frame->ready = 1;
  queue_->unlock();
  return 1;
}

// Bisects the file by bytes for a picture page that ends before the target frame, and returns the
// offset just after it, or -1 with granuleOut untouched. For target 100, a page ending at frame 90
// to 98 is taken at once, an earlier one moves low up, and 99 or later moves high down.
int64_t TheoraVideoClip::findPageBefore(int target, int64_t* granuleOut) {
  CodecState& c = *codec_;
  const int64_t size = source_->size();
  int64_t low = 0, high = size;
  int64_t bestEnd = -1;
  int bestFrame = -1;
  for (int round = 0; round < 100 && high - low > 1; ++round) {
    const int64_t middle = low + (high - low) / 2;
    source_->seek(middle);
    ogg_sync_reset(&c.sync);
    int64_t offset = middle;
    int64_t pageEnd = -1;
    int64_t pageGranule = -1;
    ogg_page page;
    bool eof = false;
    while (pageEnd < 0 && !eof) {
      // Negative is the number of bytes skipped to find a page, positive a page's length, 0 a call
      // for more data. Adding up both kinds keeps offset a true file position.
      const long got = ogg_sync_pageseek(&c.sync, &page);
      if (got < 0) {
        offset += -got;
      } else if (got > 0) {
        offset += got;
        if (ogg_page_serialno(&page) == c.videoStream.serialno && ogg_page_granulepos(&page) >= 0) {
          pageEnd = offset;
          pageGranule = ogg_page_granulepos(&page);
        }
      } else {
        char* buffer = ogg_sync_buffer(&c.sync, kReadBlock);
        const int n = source_->read(buffer, kReadBlock);
        if (n <= 0) eof = true;
        else ogg_sync_wrote(&c.sync, n);
      }
    }
    // No timed picture page lies between middle and the end of the file, so the search goes lower.
    if (pageEnd < 0) {
      high = middle;
      continue;
    }
    const int frame = frameIndexOfGranule(pageGranule);
    if (frame < target - 1) {
      if (frame > bestFrame) {
        bestFrame = frame;
        bestEnd = pageEnd;
        *granuleOut = pageGranule;
      }
      if (frame >= target - 10) break;
      low = middle;
    } else {
      high = middle;
    }
  }
  return bestEnd;
}

// Carries out a pending seek: finds where to read from, rebuilds the decoder, moves the clock and
// leaves seekRequest_ at -2. decodeNextFrame then looks for the keyframe and pre-drops the
// pictures before the clock.
void TheoraVideoClip::seek() {
  if (restarted_.load() || !loaded_) return;
  CodecState& c = *codec_;
  const float request = seekRequest_.load();
  if (request < 0) return;
  // With 100 frames in 4.0 seconds, a request for 2.0 gives frame 50. An unknown duration gives 0,
  // which rewinds.
  const int target = duration_ > 0 ? int(float(numFrames_) * request / duration_) : 0;
  if (target <= 0) {
    resetDecoder();
    timer_->seek(0);
    queue_->clear();
    endOfFile_.store(false);
    // Set by resetDecoder, but the clock is at 0 too, so there is no old pass to wait for.
    restarted_.store(false);
    seekRequest_.store(-1.0f);
    return;
  }
  endOfFile_.store(false);
  restarted_.store(false);
  queue_->clear();
  ogg_stream_reset(&c.videoStream);
  th_decode_free(c.decoder);
  c.decoder = th_decode_alloc(&c.info, c.setup);
  // Locked only when there is sound, and then held until the function returns, so decodeAudio
  // cannot take packets from a half-moved stream.
  std::unique_lock<std::mutex> audioLock(audioLock_, std::defer_lock);
  if (vorbisHeaders_ > 0) {
    audioLock.lock();
    ogg_stream_reset(&c.audioStream);
    vorbis_synthesis_restart(&c.vorbisDsp);
  }
  // First the keyframe at or before the target, then the page just before that keyframe.
  int64_t granule = -1;
  int keyframe = 0;
  if (findPageBefore(target, &granule) >= 0) {
    const int shift = c.info.keyframe_granule_shift;
    // The granule names its own keyframe: 3267 with shift 6 is 51 and 3, and 51 - 1 gives index
    // 50.
    keyframe = int(uint32_t(granule) >> shift) - 1;
  }
  int64_t position = 0;
  granule = -1;
  // Reading must start before the page holding the keyframe; without such a page it starts at byte
  // 0.
  if (keyframe > 0) position = std::max<int64_t>(0, findPageBefore(keyframe, &granule));
  ogg_sync_reset(&c.sync);
  source_->seek(position);
  // The last frame before the read position, from which decodeNextFrame numbers the keyframe.
  seekBaseFrame_ = position > 0 && granule >= 0 ? frameIndexOfGranule(granule) : -1;
  float time = float(target) / float(numFrames_) * duration_;
  if (vorbisHeaders_ > 0) {
    // Sound pages up to the target time are dropped; the clock starts where the sound does.
    ogg_page page;
    bool found = false;
    while (!found) {
      if (ogg_sync_pageout(&c.sync, &page) <= 0) {
        char* buffer = ogg_sync_buffer(&c.sync, kReadBlock);
        const int n = source_->read(buffer, kReadBlock);
        if (n <= 0) break;
        ogg_sync_wrote(&c.sync, n);
        continue;
      }
      const int serial = ogg_page_serialno(&page);
      if (serial == c.videoStream.serialno) {
        // Picture pages passed on the way are queued, as they may hold the keyframe and the frames
        // after it.
        ogg_stream_pagein(&c.videoStream, &page);
      } else if (serial == c.audioStream.serialno) {
        const int64_t g = ogg_page_granulepos(&page);
        const float pageTime = g < 0 ? -1.0f : float(double(g) / c.vorbisInfo.rate);
        if (pageTime > time) {
          int32_t** pcm;
          // The page found is not queued, so sound goes on from its end. For a target of 2.0, a
          // page with granule 90000 at 44100 sets the clock to about 2.04.
          if (vorbis_synthesis_pcmout(&c.vorbisDsp, &pcm) == 0) time = pageTime;
          found = true;
        }
      }
    }
    lastAudioTime_ = time;
    audioEnded_ = false;
  }
  timer_->seek(time);
  seekRequest_.store(-2.0f);
}

void TheoraVideoClip::update(float seconds) {
  if (!loaded_ || timer_->isPaused()) return;
  timer_->update(seconds);
  const float t = timer_->getTime();
  if (duration_ > 0 && t >= duration_ && looping_ && restarted_.load()) {
    mk::sound::debug::print("mAutoRestart && mRestarted");
    // Flips between 0 and 1, so that frames of neighbouring passes can be told apart.
    iteration_ = 1 - iteration_;
    timer_->seek(t - duration_);
    endOfFile_.store(false);
    restarted_.store(false);
    seekRequest_.store(t - duration_);
    // Frames already decoded past the seam belong to the new pass: they show from its start.
    int retimed = 0;
    queue_->lock();
    for (auto it = queue_->frames().begin(); it != queue_->frames().end();) {
      TheoraVideoFrame* f = *it;
      if (!f->ready || f->timeToDisplay <= 0.5f) break;
      ++it;
      // From the second such frame on, the one before it is recycled, so of a run of three only
      // the last stays, with the wrapped clock time.
      if (++retimed >= 2) {
        mk::sound::debug::print("popFrame0.5 ");
        TheoraVideoFrame* front = queue_->frames().front();
        // Does by hand what pop does, because pop would wait forever for the lock held here. The
        // iterator has moved on and list iterators survive the removal of other nodes.
        queue_->frames().pop_front();
        front->ready = 0;
        front->inUse = 0;
        queue_->frames().push_back(front);
        ++droppedFrames_;
      }
      f->iteration = 1 - f->iteration;
      f->timeToDisplay = t - duration_;
    }
    queue_->unlock();
  }
}

// Picks the picture for the current time and drops those that are too old. Null means nothing is
// due yet. A frame returned before the end stays at the front of the queue.
TheoraVideoFrame* TheoraVideoClip::getNextFrame() {
  if (!loaded_) return nullptr;
  const float t = timer_->getTime();
  for (;;) {
    TheoraVideoFrame* f = queue_->getFirstAvailableFrame();
    if (!f || f->timeToDisplay > t) return nullptr;
    if (duration_ > 0 && t >= duration_) {
      TheoraVideoFrame* last = nullptr;
      // Past the end, the ready frames are taken off and the last one is returned, so the clip
      // finishes on its final picture.
      while (TheoraVideoFrame* g = queue_->getFirstAvailableFrame()) {
        last = g;
        queue_->pop();
        ++droppedFrames_;
      }
      if (last) shownIteration_ = last->iteration;
      return last;
    }
    // At 5.0, a frame timed 4.9 to 5.0 is shown and one at 4.8 is dropped.
    if (f->timeToDisplay >= t - 0.1f) {
      shownIteration_ = f->iteration;
      return f;
    }
    // With the clock at 9.98 of 10.0, a frame at 0.04 belongs to the next pass: it is kept until
    // update wraps the clock.
    if (restarted_.load() && f->timeToDisplay < 2.0f) return nullptr;
    ++droppedFrames_;
    queue_->pop();
  }
}

// Hands decoded samples to the sound output and, when none are left, decodes the next packet,
// until the stream has no more. Does nothing while paused.
void TheoraVideoClip::decodeAudio() {
  if (vorbisHeaders_ == 0 || !audio_ || timer_->isPaused()) return;
  CodecState& c = *codec_;
  std::lock_guard<std::mutex> lock(audioLock_);
  for (;;) {
    int32_t** pcm;
    const int n = vorbis_synthesis_pcmout(&c.vorbisDsp, &pcm);
    if (n > 0) {
      if (audioGain_ < 1.0f) {
        for (int ch = 0; ch < c.vorbisInfo.channels; ++ch) {
          for (int i = 0; i < n; ++i) pcm[ch][i] = int32_t(float(pcm[ch][i]) * audioGain_);
        }
      }
      audio_->insertData(pcm, n, lastAudioTime_);
      // Marks the samples as used; otherwise pcmout would return the same ones again.
      vorbis_synthesis_read(&c.vorbisDsp, n);
      continue;
    }
    // Packets queued after a rewind belong to the next pass, so they wait until the clock wraps.
    if (restarted_.load()) return;
    ogg_packet packet;
    if (ogg_stream_packetout(&c.audioStream, &packet) <= 0) return;
    if (vorbis_synthesis(&c.vorbisBlock, &packet) == 0) vorbis_synthesis_blockin(&c.vorbisDsp, &c.vorbisBlock);
  }
}

// Goes back to the start at once, clock and queue included. Does nothing when not loaded or when
// the end of the file was reached.
void TheoraVideoClip::restart() {
  if (!loaded_ || endOfFile_.load()) return;
  endOfFile_.store(true);  // no worker takes the clip meanwhile
  waitForWorker();
  resetDecoder();
  timer_->seek(0);
  queue_->clear();
  endOfFile_.store(false);
  restarted_.store(false);
  iteration_ = 0;
  seekRequest_.store(-1.0f);
}

void TheoraVideoClip::dropFrontFrame() {
  ++droppedFrames_;
  queue_->pop();
}

int TheoraVideoClip::getNumReadyFrames() { return loaded_ ? queue_->getReadyCount() : 0; }

bool TheoraVideoClip::isDone() {
  if (!loaded_) return false;
  // Reading to the end is not enough: frames still ready at the front have to be shown first.
  return endOfFile_.load() && !queue_->getFirstAvailableFrame();
}

void TheoraVideoClip::setAutoRestart(bool on) {
  looping_ = on;
  // Lets decodeNextFrame run again; its next read finds the end of the data and rewinds.
  if (on) endOfFile_.store(false);
}

void TheoraVideoClip::setNumPrecachedFrames(int n) {
  if (!loaded_ || n == queue_->getSize()) return;
  std::lock_guard<std::mutex> decode(TheoraVideoManager::decodeLock());
  // setSize deletes the frames, so no worker may still be writing to one. Frame pointers obtained
  // earlier are invalid afterwards.
  waitForWorker();
  queue_->setSize(std::max(n, 0), bufferSize_);
}

int TheoraVideoClip::getNumPrecachedFrames() { return queue_ ? queue_->getSize() : 0; }

}  // namespace mk::theora
