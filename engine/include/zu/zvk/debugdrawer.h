#pragma once

// zvk::IDebugDrawer: debug shapes that stay on screen for a while. Any thread may queue lines, boxes,
// spheres, capsules, coordinate axes, rectangles and text labels, each with a colour and a lifetime;
// the renderer draws what is queued once per frame (3-D shapes in the scene's view, 2-D shapes over
// the screen) and drops each shape once its lifetime has run out.
//
// Colours are 0xAABBGGRR (red in the lowest byte). Lifetimes are engine ticks (60000 a second); 0 or
// less draws the shape in one frame. Labels are UTF-8 or Shift-JIS and keep at most 51 bytes of
// Shift-JIS text.

#include <cstdint>

#include "zu/foundation/vector.h"
#include "zu/sg/transformpiece.h"

namespace zvk {

class IDebugDrawer {
public:
  virtual ~IDebugDrawer() = default;
  virtual void drawRectangle(const float corner0[2], const float corner1[2], bool filled, uint32_t colour,
                             int32_t lifetime) = 0;
  virtual void drawTextLabel(const float position[2], const char* text, float size, uint32_t colour,
                             int32_t lifetime) = 0;
  virtual void drawLineSegment(const zuVector3& from, const zuVector3& to, bool arrow, uint32_t colour,
                               int32_t lifetime) = 0;
  // Red, green and blue arrows along rows 0-2 from row 3, whatever colour the caller has in mind.
  virtual void drawSpatialAxes(const zu::sg::zuMatrix& transform, int32_t lifetime) = 0;
  // Rows 0-2 of the matrix are the half-extent axes, row 3 the centre.
  virtual void drawBox(const zu::sg::zuMatrix& transform, bool solid, uint32_t colour, int32_t lifetime) = 0;
  virtual void drawSphere(const zuVector3& centre, float radius, bool solid, uint32_t colour, int32_t lifetime) = 0;
  virtual void drawCapsule(const zuVector3& end0, const zuVector3& end1, float radius, bool solid, uint32_t colour,
                           int32_t lifetime) = 0;
  virtual void drawTextLabel3D(const zuVector3& position, const char* text, float size, uint32_t colour,
                               int32_t lifetime) = 0;

  // A wire box placed by a matrix (rows 0-2 the half-extent axes, row 3 the centre).
  void drawBox(const zu::sg::zuMatrix& transform, uint32_t colour, int32_t lifetime) {
    drawBox(transform, false, colour, lifetime);
  }
  // A wire box spanning min to max, its extents scaled by `scale` about its centre.
  void drawBounds(const zuVector3& min, const zuVector3& max, float scale, uint32_t colour, int32_t lifetime) {
    zu::sg::zuMatrix m{};
    m.at(0, 0) = (max.x - min.x) * 0.5f * scale;
    m.at(1, 1) = (max.y - min.y) * 0.5f * scale;
    m.at(2, 2) = (max.z - min.z) * 0.5f * scale;
    m.at(3, 0) = (min.x + max.x) * 0.5f;
    m.at(3, 1) = (min.y + max.y) * 0.5f;
    m.at(3, 2) = (min.z + max.z) * 0.5f;
    m.at(3, 3) = 1.0f;
    drawBox(m, false, colour, lifetime);
  }
  // Marks a world matrix for one frame: a sphere of radius 0.1 at its position and its axes eight
  // times their length.
  void drawMarker(const zu::sg::zuMatrix& world, uint32_t colour) {
    drawSphere(zuVector3{world.at(3, 0), world.at(3, 1), world.at(3, 2)}, 0.1f, false, colour, 0);
    zu::sg::zuMatrix axes = world;
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 4; ++col) axes.at(row, col) *= 8.0f;
    drawSpatialAxes(axes, 0);
  }
};

}  // namespace zvk
