#pragma once

namespace brisk::game {

// The game's application object as the application sub-frame drives it. The polled operations
// answer 0 while working, above 0 when done and below 0 on failure.
class IApplication {
public:
  virtual void onStart() = 0;
  virtual void onStop() = 0;
  virtual int initialize() = 0;
  virtual int finalize() = 0;
  // Non-zero ends the application sub-frame with that result.
  virtual int update(float frameTime) = 0;
  // After the engine and the GUI have drawn.
  virtual void postDraw() = 0;
  virtual void draw() = 0;
  virtual int onResolutionChanging(int width, int height) = 0;
  virtual int onResolutionChanged(int width, int height) = 0;
  virtual void suspend() = 0;
  virtual void resume() = 0;

protected:
  virtual ~IApplication() = default;
};

}  // namespace brisk::game
