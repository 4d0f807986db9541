/*
 * Checks on a real GL context that a clip prepares a power-of-two texture and uploads its frames
 * there, and that it reports no texture when no GL functions are set. GlMovie runs worker steps
 * and updates by hand, and LastUploaded reads the frame number from the bars in the pixels handed
 * to it. The test then reads the texture back and expects the same number. The function table is
 * set before the movie loads and cleared after the movie is gone.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>
#include <vector>

#include "mkmedia/src/movie/movieclip.h"
#include "mkmedia/src/movie/moviemanagerimpl.h"
#include "mkmedia/tests/movietest_support.h"
#include "platform/window/gl_context.h"

using namespace mk::movie;

namespace {

constexpr float kFrame = 1.0f / 30.0f;

MovieGlFunctions glTable() {
  // Value initialisation leaves any entry not assigned below null.
  MovieGlFunctions gl{};
  gl.genTextures = glGenTextures;
  gl.deleteTextures = glDeleteTextures;
  gl.bindTexture = glBindTexture;
  gl.pixelStorei = glPixelStorei;
  gl.texImage2D = glTexImage2D;
  gl.texSubImage2D = glTexSubImage2D;
  gl.texParameteri = glTexParameteri;
  gl.flush = glFlush;
  return gl;
}

// Loads the 160 x 90 movie as RGBX with a texture and plays it until a few frames were uploaded.
struct GlMovie {
  GlMovie() {
    // Manual mode is switched on before the manager is created, so decoding advances just by the
    // worker steps that play() runs.
    mk::sound::clock::setManual(true);
    MovieManager::createInstance();
    manager = static_cast<MovieManagerImpl*>(MovieManager::getInstance());
    clip = manager->load(mk_test::fixturePath("movie_160.ogv").c_str(), kMovieRgbx, 30);
    clip->play();
  }
  ~GlMovie() {
    // The clip goes before its manager, and the clock mode, which is shared by all tests in the
    // process, is restored last.
    manager->release(clip);
    MovieManager::releaseInstance();
    mk::sound::clock::setManual(false);
  }
  void play(int updates) {
    for (int i = 0; i < updates; ++i) {
      manager->videoManager()->runWorkerStep();
      manager->videoManager()->runWorkerStep();
      manager->update(kFrame);
    }
  }
  MovieManagerImpl* manager;
  IMovieClip* clip;
};

// Remembers the number of the last frame the clip uploaded.
struct LastUploaded : IMovieFrameListener {
  int number = -1;
  void onFrame(int, const uint8_t* pixels, int width, int) override {
    // Row 48 is the middle of the picture, which starts at row 3 and is 90 rows high.
    number = mk_test::barsNumber(pixels, width * 4, 4, 48, 160);
  }
};

TEST(MovieGl, TextureIsPreparedAndTheShownFrameUploaded) {
  std::string error;
  auto context = platform::window::GlContext::create(false, &error);
  if (!context || !context->makeCurrent()) GTEST_SKIP() << "no GL context: " << error;
  const MovieGlFunctions table = glTable();
  setMovieGlFunctions(&table);
  {
    // The inner block destroys the movie while the function table is still set and the context is
    // not yet released.
    GlMovie movie;
    LastUploaded uploaded;
    movie.clip->setFrameListener(&uploaded);
    movie.play(80);
    // A positive result is the GL texture name itself; -1 means prepared without a texture.
    const int name = movie.clip->isOpened();
    ASSERT_GT(name, 0);
    // The 160 x 96 video is rounded up to the next powers of two, 256 x 128.
    EXPECT_EQ(movie.clip->getTextureWidth(), 256);
    EXPECT_EQ(movie.clip->getTextureHeight(), 128);
    glBindTexture(GL_TEXTURE_2D, GLuint(name));
    GLint width = 0, height = 0, format = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    EXPECT_EQ(width, 256);
    EXPECT_EQ(height, 128);
    EXPECT_EQ(format, GL_RGBA);
    std::vector<uint8_t> pixels(size_t(256 * 128 * 4));
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    // The video's rows sit at the texture's width; the sub-image covers the video size only. The
    // upload of an update takes the frame the previous update transferred.
    ASSERT_GT(uploaded.number, 30);
    EXPECT_EQ(mk_test::barsNumber(pixels.data(), 256 * 4, 4, 48, 160), uploaded.number);
    // The clip's own counter is therefore one ahead of the texture: when the bars show 40,
    // displayedFrame gives 41.
    EXPECT_EQ(static_cast<MovieClip*>(movie.clip)->displayedFrame(), uploaded.number + 1);
    EXPECT_EQ(pixels[size_t((100 * 256 + 200) * 4)], 0);  // outside the video: still the zeroed image
  }
  setMovieGlFunctions(nullptr);
  context->release();
}

TEST(MovieGl, AnEmptyTableMeansNoTexture) {
  setMovieGlFunctions(nullptr);
  GlMovie movie;
  // Two updates are needed: the first creates the decoder clip, the second prepares the buffer and
  // settles what isOpened answers.
  movie.play(2);
  EXPECT_EQ(movie.clip->isOpened(), -1);
}

}  // namespace
