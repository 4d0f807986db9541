#pragma once

#include <string>

#include "gui/nutmeg/nmlog.h"
#include "game/scene/objects/adv_object.h"

struct zvkBufferData;

namespace mk::gui {
class GuiTextImage;
}

namespace brisk::game {

class AdvCamera;
class AdvImageSource;
class AdvPlayer;

// A flat item of a timeline scene: a text texture of the GUI's fonts or an image source, drawn by one
// sprite drawer with the player's plain sprite shaders. The staff roll builds its lines from them.
// Placed as any scene object; with a camera, its drawer's matrix is the camera's screen
// (orthographic) view-projection over the object's world matrix. Counted: held through handles.
class AdvItemSprite : public AdvObject {
 public:
  AdvItemSprite(AdvPlayer* player, std::string drawerName, std::string name);
  // Releases the image source and the text texture; the base releases the drawer.
  ~AdvItemSprite() override;

  // A text item named by its label, the drawer named drawerName: the drawer's size is the text
  // texture's, its centre half the text's measured size; premultiplied draws with blend mode 3.
  static AdvItemSprite* makeText(AdvPlayer* player, const std::string& label, const std::string& drawerName,
                                 mk::gui::GuiTextImage* text, bool premultiplied);
  // An image item: the drawer's size is the image's (8 x 8 while it loads), centred, with its first
  // texture.
  static AdvItemSprite* makeImage(AdvPlayer* player, const std::string& drawerName, AdvImageSource* source);

  // Prepare, record alone, end the pass.
  void draw(zvkCommandBufferData* commandBuffer) override;
  // The placement step of the object, then the drawer's matrix from the camera (when there is one).
  using AdvObject::update;
  void update(float deltaSeconds);

  // The camera whose screen view-projection places the item (not owned; null: the matrix is left).
  void setCamera(const AdvCamera* camera);
  const AdvCamera* camera() const { return camera_; }
  void setMulColor(const float color[4]);
  void setFrameColorBuffer(zvkBufferData* buffer);

  const std::string& name() const { return name_; }
  float width() const { return width_; }
  float height() const { return height_; }
  AdvImageSource* imageSource() const { return image_; }
  mk::gui::GuiTextImage* textImage() const { return text_.get(); }

 private:
  std::string name_;
  AdvImageSource* image_ = nullptr;
  nutmeg::NmRefCounted<mk::gui::GuiTextImage> text_;
  const AdvCamera* camera_ = nullptr;
  float width_ = 0.0f;
  float height_ = 0.0f;
};

}  // namespace brisk::game
