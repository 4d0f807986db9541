/*
 * Plays movie clips over the whole target area, with sound and optional subtitles. The single
 * player owns the life of the sound and movie managers and holds at most one clip. After open,
 * update advances sound, movie and subtitles, and draw uploads the current frame and places it on
 * a black background; releaseClip has to come before another movie can be opened. File access for
 * the movie library goes through a table of callbacks, and the placement and subtitle parsing are
 * free functions without state.
 */
#include "brisk/fw/movie/movieplayer.h"

#include <nlohmann/json.hpp>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/util/fileutil.h"
#include "brisk/fw/util/matrix.h"
#include "mkmedia/moviemanager.h"
#include "mkmedia/soundmanager.h"
#include "gui/nutmeg/nmdwapi.h"
#include "zu/zvk/zvk.h"

namespace brisk::fw {

namespace {

using util::FileUtil;

std::unique_ptr<MoviePlayer>& instanceSlot() {
  static std::unique_ptr<MoviePlayer> player;
  return player;
}

// A file handle travels to the movie library as handle + 1: a failed open is then null, the
// library's "no file", and handle 0 stays usable.
void* tokenOf(int handle) { return handle < 0 ? nullptr : reinterpret_cast<void*>(intptr_t(handle) + 1); }
// Undoes tokenOf: a null token becomes -1, which the callbacks below treat as no file.
int handleOf(void* token) { return token ? int(reinterpret_cast<intptr_t>(token) - 1) : -1; }

size_t readMovieData(void* buffer, size_t size, size_t count, void* token) {
  const int handle = handleOf(token);
  if (handle < 0 || size == 0 || count == 0) return 0;
  // Guards the product against overflow and keeps it within the int that FileUtil::read takes:
  // with size 4 and count 600,000,000 the request is held at INT_MAX. The function returns bytes
  // read, and a read error counts as 0 bytes.
  const size_t wanted = count > size_t(INT_MAX) / size ? size_t(INT_MAX) : size * count;
  const int read = FileUtil::read(handle, buffer, int(wanted));
  return read < 0 ? 0 : size_t(read);
}

int seekMovieData(void* token, long offset, int origin) {
  const int handle = handleOf(token);
  if (handle < 0) return 0;
  // FileUtil::seek reports a position, while this callback reports only 0 for success and -1 for
  // failure.
  return FileUtil::seek(handle, offset, origin) < 0 ? -1 : 0;
}

void* openMovieData(const char* path, const char* /*mode: always read*/) {
  return tokenOf(FileUtil::open(path, 0, FileUtil::defaultFileMode()));
}

int closeMovieData(void* token) {
  const int handle = handleOf(token);
  if (handle >= 0) FileUtil::close(handle);
  return 0;
}

long tellMovieData(void* token) {
  const int handle = handleOf(token);
  if (handle < 0) return 0;
  // Seeking by zero from the current place moves nothing, and its result is the position.
  return long(FileUtil::seek(handle, 0, 1));
}

// The entries are positional: read, seek, open, close, tell.
const mk::movie::MovieDataCallbacks kMovieDataCallbacks = {readMovieData, seekMovieData, openMovieData,
                                                           closeMovieData, tellMovieData};

// Clips are asked for with RGBX frames kept in the clip's buffer, 30 frames queued.
constexpr int kClipOutputMode = 3073;
constexpr int kClipFrames = 30;

}  // namespace

const mk::movie::MovieDataCallbacks& movieDataCallbacks() { return kMovieDataCallbacks; }

// Works out where the picture goes on the screen, in whole pixels. The result may reach beyond the
// screen, with negative edges, when a mode fills the screen and lets the surplus be cut off.
bool movieDestination(float left, float top, float right, float bottom, int32_t screenWidth, int32_t screenHeight,
                      int32_t fitMode, bool nativeSize, MovieRect& out) {
  const float pw = right - left, ph = bottom - top;
  // Written as a negated comparison so that a NaN height is refused along with zero and negative
  // ones.
  if (!(ph > 0.0f)) return false;
  const float W = float(screenWidth), H = float(screenHeight);
  if (nativeSize) {
    int32_t b = int32_t(pw), h = int32_t(ph);
    // A picture narrower than half the screen is enlarged by a quarter: on a 1920 wide screen, 640
    // becomes 800 and is centred from 560 to 1360, while 1000 stays as it is.
    if (b < screenWidth - b) {
      b += b / 4;
      h += h / 4;
    }
    out.x0 = (screenWidth - b) / 2;
    out.x1 = out.x0 + b;
    out.y0 = h + (screenHeight - h) / 2;
    out.y1 = (screenHeight - h) / 2;
    return true;
  }
  float width = W, height = H, x0 = 0.0f, y0 = 0.0f;
  const float F = pw / ph, G = W / H;
  switch (fitMode) {
    // Uses the full width and lets the height follow: a 640 x 480 picture on 1920 x 1080 becomes
    // 1440 high, from -180 to 1260.
    case 0:
      height = float(int32_t(W * ph / pw));
      y0 = (H - height) / 2.0f;
      break;
    // Shows the whole picture and leaves bars: 640 x 480 on 1920 x 1080 becomes 1440 x 1080,
    // starting at x 240.
    case 2:
      if (F > G) {
        height = W / F;
      } else if (F < G) {
        width = F * H;
      }
      x0 = (W - width) / 2.0f;
      y0 = (H - height) / 2.0f;
      break;
    // Stretches the picture to the screen and ignores its proportions.
    case 3:
      break;
    // Covers the screen in both directions, keeping the proportions: a 2:1 picture on 1920 x 1080
    // becomes 2160 wide and starts at x -120.
    default:
      if (F > G) {
        width = F * H;
      } else if (F < G) {
        height = W / F;
      }
      x0 = (W - width) / 2.0f;
      y0 = (H - height) / 2.0f;
      break;
  }
  out.x0 = int32_t(x0);
  out.y0 = int32_t(y0);
  out.x1 = int32_t(x0 + width);
  out.y1 = int32_t(y0 + height);
  return true;
}

// Cuts at the first ".ogv", so movie/op.ogv gives movie/op.sub and anything after the extension is
// dropped. The match is case sensitive; without it the empty result means no subtitles.
std::string subtitlePathFor(const std::string& moviePath) {
  const size_t at = moviePath.find(".ogv");
  if (at == std::string::npos) return {};
  return moviePath.substr(0, at) + ".sub";
}

const char* subtitleLanguageCode(int language) {
  static constexpr const char* kCodes[] = {"jp", "us", "en", "fr", "it", "de", "es", "ko", "ch", "ck", "ru"};
  return language >= 0 && language <= 10 ? kCodes[language] : "";
}

// Reads the subtitle list of one language, falling back to "us" and then "jp". Entries keep the
// order of the document, and findSubtitleEntry relies on their times rising.
bool parseSubtitles(const std::string& document, int language, std::vector<menu::SubtitleEntry>& out) {
  out.clear();
  std::string_view text = document;
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // The last argument turns exceptions off: malformed text comes back as a discarded value, which
  // is tested next.
  const nlohmann::json json = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) return false;
  const nlohmann::json* list = nullptr;
  for (const std::string& name : {std::string("subtitle_") + subtitleLanguageCode(language), std::string("subtitle_us"),
                                  std::string("subtitle_jp")}) {
    // The first key that exists wins, even if its value is not a list; the fallbacks cover a
    // missing language, not a damaged one.
    if (const auto found = json.find(name); found != json.end()) {
      list = &*found;
      break;
    }
  }
  if (list == nullptr || !list->is_array()) return false;
  for (const nlohmann::json& element : *list) {
    if (!element.is_object()) return false;
    const auto line = element.find("text");
    const auto time = element.find("time");
    if (line == element.end() || !line->is_string() || time == element.end() || !time->is_number()) {
      out.clear();
      return false;
    }
    out.push_back({line->get<std::string>(), time->get<float>()});
  }
  return true;
}

void MoviePlayer::createInstance(std::shared_ptr<mk::sound::ISoundResourceProvider> provider) {
  // A second call keeps the existing player and leaves the new provider unused.
  if (!instanceSlot()) instanceSlot().reset(new MoviePlayer(std::move(provider)));
}

MoviePlayer* MoviePlayer::getInstance() { return instanceSlot().get(); }

void MoviePlayer::releaseInstance() { instanceSlot().reset(); }

MoviePlayer::MoviePlayer(std::shared_ptr<mk::sound::ISoundResourceProvider> provider) {
  // The sound output's own lines (the system sound library's while it looks for a device, and the
  // note that none opened) go to the game's log, not to standard error.
  mk::sound::SoundManager::setOutputMessageLog([](int level, const char* line) {
    if (level >= 300) {
      logPrintfWarn("%s", line);
    } else {
      logPrintf("%s", line);
    }
  });
  mk::sound::SoundManager::createInstance(std::move(provider), -1);
  mk::movie::MovieManager::createInstance();
  if (mk::sound::SoundManager* sound = mk::sound::SoundManager::getInstance())
    sound->setCategoryVolume(mk::sound::kSoundCategory3, 0.5f);
}

MoviePlayer::~MoviePlayer() {
  // The clip goes first, while the movie manager that has to release it still exists; the managers
  // then go in the reverse order of their creation.
  if (clip_) releaseClip();
  mk::movie::MovieManager::releaseInstance();
  mk::sound::SoundManager::releaseInstance();
  frameTexture_.release();
  secondTexture_.release();
}

bool MoviePlayer::isPlaying() const {
  if (frameTexture_.get()) return true;
  return playing_ && clip_ && !clip_->isDone();
}

// Only stores the size. The next draw uses it, but the crop rectangle changes only when
// updateCropRect is called.
void MoviePlayer::setTargetSize(int32_t width, int32_t height) {
  targetWidth_ = width;
  targetHeight_ = height;
}

// Finds the largest area with the target's proportions that fits in the frame texture, measured
// from the corner at 0, 0. A 1280 x 720 texture with a 1024 x 768 target gives 960 x 720; with a
// 2000 x 1000 target the width would be 1440, so it is held at 1280 and the height falls to 640.
void MoviePlayer::updateCropRect() {
  const MovieFrameTexture* texture = frameTexture_.get();
  // A minimised window reports 0 x 0: the last rectangle stays.
  if (!texture || targetWidth_ <= 0 || targetHeight_ <= 0) return;
  const float w = texture->width(), h = texture->height();
  const float ratio = float(targetWidth_) / float(targetHeight_);
  float width, height;
  if (h < w) {
    width = h * ratio;
    height = h;
    if (width > w) {
      height *= w / width;
      width = w;
    }
  } else {
    width = w;
    height = w / ratio;
    if (height > h) {
      width *= h / height;
      height = h;
    }
  }
  crop_ = {0.0f, width, 0.0f, height, int32_t(width), int32_t(height)};
}

// Placement options take effect even while a clip is open, but the path is then ignored: the old
// clip stays until releaseClip.
void MoviePlayer::open(const std::string& path, const MovieOptions& options) {
  fitMode_ = options.fitMode;
  nativeSize_ = options.nativeSize;
  flip_ = options.flip;
  if (clip_) return;
  mk::movie::MovieManager* movies = mk::movie::MovieManager::getInstance();
  if (!movies) return;
  clip_ = movies->load(path.c_str(), kClipOutputMode, kClipFrames);
  if (clip_ && options.subtitles) loadSubtitles(path);
}

// Each failure on the way just returns, so a movie with a missing or unreadable subtitle file
// still plays, without subtitles.
void MoviePlayer::loadSubtitles(const std::string& path) {
  const std::string subtitles = subtitlePathFor(path);
  if (subtitles.empty()) return;
  const auto buffer = FileUtil::readFile(subtitles.c_str(), 4);
  if (!buffer) return;
  const std::string document(reinterpret_cast<const char*>(buffer->data()), size_t(buffer->size()));
  const std::shared_ptr<frame::IMainFrame> main = frame::getMainFrame();
  std::vector<menu::SubtitleEntry> entries;
  if (!parseSubtitles(document, main ? main->getLanguageIndex() : 0, entries)) return;
  subtitleHandle_ = menu::MenuApi::openSubtitle(entries);
}

// Sound and movie advance first, so the audio time read for the subtitles belongs to this update.
void MoviePlayer::update(float seconds) {
  if (mk::sound::SoundManager* sound = mk::sound::SoundManager::getInstance()) sound->onUpdate(seconds);
  if (mk::movie::MovieManager* movies = mk::movie::MovieManager::getInstance()) movies->update(seconds);
  if (subtitleHandle_ < 1 || !clip_) return;
  // The object is looked up by handle each time, not kept as a pointer, because the menu module
  // may have deleted it. Its menu is null until its own update has acquired one.
  menu::MenuObject* subtitles = menu::MenuApi::find(subtitleHandle_);
  if (!subtitles || !subtitles->menu) return;
  // Replaces the time the menu object counts for itself, which ties the lines to the sound even if
  // the movie stalls.
  subtitles->openTime = clip_->getAudioTime();
  subtitles->updateSubtitle();
}

void MoviePlayer::draw() {
  if (!clip_ || !clip_->isReady() || !clip_->isOpened()) return;
  const uint8_t* frame = clip_->getFrameData();
  const int32_t frameWidth = int32_t(clip_->getWidth()), frameHeight = int32_t(clip_->getHeight());
  const int32_t textureWidth = clip_->getTextureWidth(), textureHeight = clip_->getTextureHeight();
  if (!frame || textureWidth <= 0 || textureHeight <= 0) return;
  // The texture is made once per clip at the clip's texture size; each frame's rows, packed at the
  // frame's width, go into its top left corner.
  if (!picture_.get()) {
    // Starts zeroed because frames may be smaller than the texture, and the area they do not cover
    // would otherwise hold undefined pixels.
    const std::vector<uint8_t> blank(size_t(textureWidth) * size_t(textureHeight) * 4u, 0);
    picture_ = nutmeg::dw::NmTexture::create(0, textureWidth, textureHeight, blank.data(), true, false);
  }
  // A frame larger than the texture is not uploaded, as the copy would reach past its edges; the
  // previous contents are drawn instead.
  if (picture_.get() && picture_.get()->texture() && frameWidth > 0 && frameHeight > 0 &&
      frameWidth <= textureWidth && frameHeight <= textureHeight) {
    zvkTextureSubresource sub{0, 0, 1};
    zvkOffset3D offset{0, 0, 0};
    zvkExtent3D extent{uint32_t(frameWidth), uint32_t(frameHeight), 1};
    zvkUpdateTexture(picture_.get()->texture(), &sub, &offset, &extent,
                     uint32_t(frameWidth) * uint32_t(frameHeight) * 4u, frame);
  }
  // The media library names its picture edges as texture rows counted upward: its "bottom" is the
  // picture's first row from the top, its "top" the row below the picture's last.
  const float left = clip_->getPictureLeft(), top = clip_->getPictureBottom();
  const float right = clip_->getPictureRight(), bottom = clip_->getPictureTop();
  MovieRect to;
  if (!movieDestination(left, top, right, bottom, targetWidth_, targetHeight_, fitMode_, nativeSize_ != 0, to)) return;

  using nutmeg::NmDwApi;
  NmDwApi::setBlendFunc(zvk::DrawQueue::BLEND_NONE);
  NmDwApi::setDepthState(false, false);
  NmDwApi::setCullMode(0);
  NmDwApi::setViewport(0, 0, targetWidth_, targetHeight_);
  const std::array<float, 16> projection =
      util::Matrix::makeOrthographic(0.0f, float(targetWidth_), float(targetHeight_), 0.0f, 1.0f, -1.0f);
  NmDwApi::setViewProjection(projection.data());
  const auto quad = [](nutmeg::NmDwVertex* v, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
                       float v1, uint32_t colour) {
    // The corners zigzag, left pair and then right pair, which is the order a triangle strip needs
    // to form a rectangle from four vertices.
    const float corners[4][4] = {{x0, y0, u0, v0}, {x0, y1, u0, v1}, {x1, y0, u1, v0}, {x1, y1, u1, v1}};
    for (int i = 0; i < 4; ++i) {
      v[i] = {corners[i][0], corners[i][1], 0.0f, corners[i][2], corners[i][3], uint8_t(colour), uint8_t(colour >> 8),
              uint8_t(colour >> 16), uint8_t(colour >> 24)};
    }
  };
  nutmeg::NmDwVertex black[4];
  // Covers the whole target, so bars beside the picture are black and not the previous contents.
  // The colour is split from the lowest byte up: 0xFF000000 gives three zeros and then 255.
  quad(black, 0.0f, 0.0f, float(targetWidth_), float(targetHeight_), 0, 0, 0, 0, 0xFF000000u);
  NmDwApi::drawTriStrip(black, 4, nullptr);

  float u0 = 0.0f, v0 = 0.0f, u1 = 1.0f, v1 = 1.0f;
  if (right > left && bottom > top) {
    // Only the picture's part of the texture is sampled: edges 0 and 1280 in a 2048 wide texture
    // give 0 and 0.625.
    u0 = left / float(textureWidth);
    u1 = right / float(textureWidth);
    v0 = top / float(textureHeight);
    v1 = bottom / float(textureHeight);
  }
  if (flip_) std::swap(v0, v1);
  const nutmeg::dw::NmDrawEnv* env = NmDwApi::getDrawEnv();
  const uint32_t colour = env ? env->colorWord() : 0xFFFFFFFFu;
  // The picture's bottom row lies at the rectangle's y1 edge.
  nutmeg::NmDwVertex picture[4];
  quad(picture, float(to.x0), float(to.y0), float(to.x1), float(to.y1), u0, v0, u1, v1, colour);
  NmDwApi::drawTriStrip(picture, 4, picture_.get());
}

// Does nothing without a clip, so it can be called repeatedly. The subtitles are stopped before
// the clip goes, and the zeroed handle keeps update from looking for them again.
void MoviePlayer::releaseClip() {
  if (!clip_) return;
  if (subtitleHandle_ > 0) {
    menu::MenuApi::stopSubtitle(subtitleHandle_);
    // The subtitle dialog gives its menu back, so the next movie's subtitles can show.
    menu::MenuApi::closeDialog(subtitleHandle_);
    subtitleHandle_ = 0;
  }
  if (mk::movie::MovieManager* movies = mk::movie::MovieManager::getInstance()) movies->release(clip_);
  clip_ = nullptr;
  // The texture has the size of this clip; once it is released, draw makes a new one for the next.
  picture_.release();
  playing_ = false;
}

}  // namespace brisk::fw
