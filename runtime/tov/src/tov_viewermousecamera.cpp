/*
 * Turns mouse events into camera movement and into drags of the selected objects. A button event
 * picks an operation code for a camera table and an object table, where the matching operation
 * waits as pending. The first move after that makes it active, lets it take its snapshot in begin
 * and applies it; later moves call apply alone, against the same snapshot. Orbit, pan and zoom
 * write their result through the camera access, and object operations run through the same table
 * steps. An apply is meaningful only after a begin on the same operation.
 */
#include "runtime/tov/src/tov_viewermousecamera.h"

#include <cmath>

#include "platform/window/mouse_capture.h"
#include "runtime/tov/src/tov_viewerobjectoperations.h"
#include "zu/foundation/vectormath.h"

namespace tov {
namespace {

// These helpers return w = 0 even when given positions; point() sets w back to 1 before a position
// is handed to the camera access.
ViewerVector sub(const ViewerVector& a, const ViewerVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, 0.0f}; }
ViewerVector add(const ViewerVector& a, const ViewerVector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, 0.0f}; }
ViewerVector scale(const ViewerVector& a, float k) { return {a.x * k, a.y * k, a.z * k, 0.0f}; }
// There is no check for a zero length: the vectors passed here were ruled long enough by begin,
// which is why each caller tests usable_ first.
ViewerVector normalize(const ViewerVector& a) { return scale(a, 1.0f / zuLength(a)); }
ViewerVector point(const ViewerVector& a) { return {a.x, a.y, a.z, 1.0f}; }
bool finite(const ViewerVector& a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }

// p x M for a row vector of the given w.
ViewerVector transform(const ViewerVector& p, float w, const ViewerMatrix& m) {
  ViewerVector r;
  r.x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + w * m.m[3][0];
  r.y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + w * m.m[3][1];
  r.z = p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + w * m.m[3][2];
  r.w = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + w * m.m[3][3];
  return r;
}

// The sizes are divisors in normalisedPosition, so an event with an empty client area has to be
// turned away before it.
bool viewportUsable(const MouseEvent& event) { return event.width > 0 && event.height > 0; }

// Turns the eye round the aim point: a horizontal drag about the world Y axis, a vertical one
// about the camera's side axis.
class ViewerOrbitOperation final : public ViewerOperation {
public:
  using ViewerOperation::ViewerOperation;

  void apply(const MouseEvent& event) override {
    if (!usable_ || !viewportUsable(event)) return;
    float nx0, ny0, nx, ny;
    normalisedPosition(event0_, nx0, ny0);
    normalisedPosition(event, nx, ny);
    // Normalised positions span 2 across the window, so multiplying by the width gives twice the
    // pixel offset: 100 pixels to the right is a yaw of -0.66 radians in a window of any width.
    // Pitch works alike with the height, at 0.0104 radians a pixel.
    float yaw = (nx0 - nx) * static_cast<float>(event.width) * 0.0033f;
    // With the camera upside down, the same turn about world Y runs the other way on screen, so
    // the sign flips to keep the drag's direction. The snapshot's up vector decides, which holds
    // the sign steady for the whole drag.
    if (up0_.y < 0.0f) yaw = -yaw;
    const float pitch = (ny0 - ny) * static_cast<float>(event.height) * 0.0052f;

    const ViewerVector d = normalize(sub(eye0_, aim0_));
    const float cy = std::cos(yaw), sy = std::sin(yaw);
    auto aboutY = [&](const ViewerVector& v) {
      return ViewerVector{v.x * cy + v.z * sy, v.y, -v.x * sy + v.z * cy, 0.0f};
    };
    const ViewerVector d1 = aboutY(d);
    const ViewerVector up1 = aboutY(up0_);

    // The pitch axis comes from the vectors after the yaw, so it is perpendicular to the direction
    // the eye now has. Turning direction and up by one matrix keeps the angle between them, which
    // lets a drag pass over the pole without losing the side axis.
    const ViewerVector a = normalize(zuCross(d1, up1));
    const float c = std::cos(pitch), s = std::sin(pitch), t = 1.0f - c;
    ViewerMatrix r;
    r.m[0][0] = t * a.x * a.x + c;
    r.m[0][1] = t * a.x * a.y + s * a.z;
    r.m[0][2] = t * a.x * a.z - s * a.y;
    r.m[1][0] = t * a.y * a.x - s * a.z;
    r.m[1][1] = t * a.y * a.y + c;
    r.m[1][2] = t * a.y * a.z + s * a.x;
    r.m[2][0] = t * a.z * a.x + s * a.y;
    r.m[2][1] = t * a.z * a.y - s * a.x;
    r.m[2][2] = t * a.z * a.z + c;
    r.m[3][3] = 1.0f;
    ViewerVector d2 = transform(d1, 0.0f, r);
    ViewerVector up2 = transform(up1, 0.0f, r);
    d2.w = 0.0f;
    up2.w = 0.0f;

    // The unit direction is stretched to the saved distance, so orbiting does not change how far
    // the eye is from the aim point, which stays unwritten.
    access_->setEye(point(add(aim0_, scale(d2, distance0_))));
    access_->setUp(up2);
  }
};

// Slides eye and aim together so that the focus-plane point under the cursor stays under it.
class ViewerPanOperation final : public ViewerOperation {
public:
  using ViewerOperation::ViewerOperation;

  void apply(const MouseEvent& event) override {
    if (!usable_ || !viewportUsable(event)) return;
    float nx0, ny0, nx, ny;
    normalisedPosition(event0_, nx0, ny0);
    normalisedPosition(event, nx, ny);
    // Start minus current: a drag to the right moves the camera left, so the grabbed point follows
    // the cursor. Both points go through the snapshot's matrix, not the moved camera's, so earlier
    // moves do not feed back.
    const ViewerVector delta = sub(unproject(nx0, ny0), unproject(nx, ny));
    if (!finite(delta)) return;  // a field of view without a tangent
    access_->setEye(point(add(eye0_, delta)));
    access_->setAim(point(add(aim0_, delta)));
  }
};

// Moves the eye along the line to the aim point: right or up brings it closer, by a factor of 3
// per half window.
class ViewerZoomOperation final : public ViewerOperation {
public:
  using ViewerOperation::ViewerOperation;

  void apply(const MouseEvent& event) override {
    if (!usable_ || !viewportUsable(event)) return;
    float nx0, ny0, nx, ny;
    normalisedPosition(event0_, nx0, ny0);
    normalisedPosition(event, nx, ny);
    // Half a window to the right changes nx by 1 and gives 3^-1, a third of the distance; the same
    // way left triples it. Being a power, the factor does not turn negative, so the eye does not
    // cross the aim point.
    const float factor = std::pow(3.0f, (ny0 - ny) + (nx0 - nx));
    access_->setEye(point(add(aim0_, scale(sub(eye0_, aim0_), factor))));
  }
};

}  // namespace

// In a 1000 by 500 window, pixel (750, 125) becomes (0.5, 0.5). Width and height must not be zero.
void ViewerOperation::normalisedPosition(const MouseEvent& event, float& nx, float& ny) {
  nx = 2.0f * static_cast<float>(event.x) / static_cast<float>(event.width) - 1.0f;
  ny = 1.0f - 2.0f * static_cast<float>(event.y) / static_cast<float>(event.height);
}

// Runs on the first move after the selection rather than on the button press, so the drag's origin
// is that move's position.
void ViewerOperation::begin(const MouseEvent& event) {
  eye0_ = access_->eye();
  aim0_ = access_->aim();
  up0_ = access_->up();
  fovY0_ = access_->fovY();
  event0_ = event;

  const ViewerVector toAim = sub(aim0_, eye0_);
  distance0_ = zuLength(toAim);
  // Eye on the aim point, or an up vector along the view direction, leaves no basis: such a drag
  // keeps the camera where it is.
  const float upLength = zuLength(up0_);
  usable_ = finite(eye0_) && finite(aim0_) && finite(up0_) && std::isfinite(distance0_) &&
            distance0_ > 0.0f && upLength > 0.0f && viewportUsable(event);
  ViewerVector f, s, u;
  if (usable_) {
    f = normalize(toAim);
    const ViewerVector side = zuCross(f, up0_);
    const float sideLength = zuLength(side);
    // f has unit length, so the side's length is upLength times the sine of the angle between
    // them. Comparing with upLength makes the limit a pure angle, whatever the length of the up
    // vector.
    usable_ = std::isfinite(sideLength) && sideLength > upLength * 1e-6f;
    if (usable_) {
      s = scale(side, 1.0f / sideLength);
      u = zuCross(s, f);
    }
  }
  // Both matrices are reset first, so an unusable begin does not leave those of an earlier drag
  // behind.
  view0_ = ViewerMatrix{};
  cameraToWorld0_ = ViewerMatrix{};
  if (!usable_) return;

  // Points are row vectors, so the basis vectors stand in the columns. The third column is -f: the
  // camera looks along its negative Z, and the last row brings the eye to the origin.
  view0_.m[0][0] = s.x, view0_.m[0][1] = u.x, view0_.m[0][2] = -f.x;
  view0_.m[1][0] = s.y, view0_.m[1][1] = u.y, view0_.m[1][2] = -f.y;
  view0_.m[2][0] = s.z, view0_.m[2][1] = u.z, view0_.m[2][2] = -f.z;
  view0_.m[3][0] = -zuDot(s, eye0_), view0_.m[3][1] = -zuDot(u, eye0_), view0_.m[3][2] = zuDot(f, eye0_);
  view0_.m[3][3] = 1.0f;

  // The basis is orthonormal, so the inverse is its transpose with the eye as translation.
  cameraToWorld0_.m[0][0] = s.x, cameraToWorld0_.m[0][1] = s.y, cameraToWorld0_.m[0][2] = s.z;
  cameraToWorld0_.m[1][0] = u.x, cameraToWorld0_.m[1][1] = u.y, cameraToWorld0_.m[1][2] = u.z;
  cameraToWorld0_.m[2][0] = -f.x, cameraToWorld0_.m[2][1] = -f.y, cameraToWorld0_.m[2][2] = -f.z;
  cameraToWorld0_.m[3][0] = eye0_.x, cameraToWorld0_.m[3][1] = eye0_.y, cameraToWorld0_.m[3][2] = eye0_.z;
  cameraToWorld0_.m[3][3] = 1.0f;
}

ViewerVector ViewerOperation::unproject(float nx, float ny) const {
  // k is half the height of the focus plane. With a 90 degree field of view, distance 10 and
  // aspect 2, the position (0.5, 0.5) becomes the camera-space point (10, 5, -10).
  const float k = std::tan(access_->fovY() * 0.5f) * distance0_;
  const float aspect = static_cast<float>(event0_.width) / static_cast<float>(event0_.height);
  const ViewerVector cameraPoint{nx * k * aspect, ny * k, -distance0_, 1.0f};
  ViewerVector world = transform(cameraPoint, 1.0f, cameraToWorld0_);
  world.w = 1.0f;
  return world;
}

void ViewerOperationTable::add(int32_t code, std::unique_ptr<ViewerOperation> operation) {
  ViewerOperation* replaced = find(code);
  // Both pointers are dropped before the assignment destroys the operation they may refer to. For
  // a new code find returns null, which matches only a pointer that is already null.
  if (replaced == active_) active_ = nullptr;
  if (replaced == pending_) pending_ = nullptr;
  operations_[code] = std::move(operation);
}

ViewerOperation* ViewerOperationTable::find(int32_t code) const {
  const auto it = operations_.find(code);
  return it == operations_.end() ? nullptr : it->second.get();
}

void ViewerOperationTable::select(int32_t code) {
  clear();
  if (code != kViewerNoOperation) pending_ = find(code);
}

void ViewerOperationTable::move(const MouseEvent& event) {
  if (pending_) {
    active_ = pending_;
    pending_ = nullptr;
    // The event that begins a drag is also applied below, with a zero offset from itself.
    active_->begin(event);
  }
  if (active_) active_->apply(event);
}

ViewerCamera::ViewerCamera(ICameraAccess* access, ManipulationTarget* target)
    : access_(access), objectOperations_(makeObjectOperationTable(access, target)) {
  cameraOperations_.add(kViewerOrbit, std::make_unique<ViewerOrbitOperation>(access));
  cameraOperations_.add(kViewerPan, std::make_unique<ViewerPanOperation>(access));
  cameraOperations_.add(kViewerZoom, std::make_unique<ViewerZoomOperation>(access));
}

ViewerCamera::~ViewerCamera() = default;

void ViewerCamera::buttonCodes(const MouseEvent& event, int32_t operateMode, int32_t& cameraCode,
                               int32_t& objectCode) {
  cameraCode = kViewerNoOperation;
  objectCode = kViewerNoOperation;
  // Ctrl and Shift are masked out. With Alt the button set must match exactly, so left and right
  // together select nothing, and the object table is not considered at all.
  const uint32_t mouse = event.buttons & (MouseEvent::kLeft | MouseEvent::kRight | MouseEvent::kMiddle);
  if (event.buttons & MouseEvent::kAlt) {
    if (mouse == MouseEvent::kLeft) {
      cameraCode = kViewerOrbit;
    } else if (mouse == MouseEvent::kMiddle) {
      cameraCode = kViewerPan;
    } else if (mouse == MouseEvent::kRight || mouse == (MouseEvent::kLeft | MouseEvent::kMiddle)) {
      cameraCode = kViewerZoom;
    }
    return;
  }
  if (event.manipulate && (event.buttons & MouseEvent::kLeft)) {
    // 4, 17 and 26 are the free move, free rotate and free scale entries of
    // makeObjectOperationTable and must change together with it.
    switch (operateMode) {
      case kMove: objectCode = 4; break;
      case kRotate: objectCode = 17; break;
      case kScale: objectCode = 26; break;
      default: break;
    }
  }
}

void ViewerCamera::onButton(const MouseEvent& event) {
  // A window without a client area has no positions to work with: the event is dropped.
  if (!viewportUsable(event)) return;
  int32_t cameraCode, objectCode;
  buttonCodes(event, operateMode_, cameraCode, objectCode);
  // A release comes through here too: with no button held both codes are 0, and selecting 0 ends
  // the drags.
  cameraOperations_.select(cameraCode);
  objectOperations_->select(objectCode);
}

void ViewerCamera::onMove(const MouseEvent& event) {
  if (!viewportUsable(event)) return;
  bool dragging = cameraOperations_.active() != nullptr;
  cameraOperations_.move(event);
  // Activity is read again after the move because a pending operation becomes active only inside
  // it. An event without the manipulate flag neither steps the object table nor counts it as
  // dragging.
  dragging = dragging || cameraOperations_.active();
  if (event.manipulate) {
    dragging = dragging || objectOperations_->active();
    objectOperations_->move(event);
    dragging = dragging || objectOperations_->active();
  }
  if (dragging) {
    platform::window::setMouseCapture(event.window);
  } else {
    platform::window::releaseMouseCapture();
  }
}

void ViewerCamera::onWheel(const MouseEvent& event) {
  if (!viewportUsable(event)) return;
  if (cameraOperations_.active()) return;
  // Deltas under a notch are noise, as the event's builders already treat them.
  if (event.wheel > -120 && event.wheel < 120) return;
  // The wheel is played as a tiny zoom drag from the window's centre. One notch of 120 shifts x by
  // 60 pixels; in a window 1200 wide that is 0.1, so the distance is multiplied by 3^-0.1, about
  // 0.9.
  MouseEvent centre = event;
  centre.x = event.width / 2;
  centre.y = event.height / 2;
  cameraOperations_.select(kViewerZoom);
  cameraOperations_.move(centre);
  centre.x += static_cast<int32_t>(static_cast<float>(event.wheel) * 0.5f);
  if (ViewerOperation* zoom = cameraOperations_.active()) zoom->apply(centre);
  // Without this the zoom would stay active and the next mouse move would go on with it.
  cameraOperations_.clear();
}

void ViewerCamera::selectOperation(int32_t code) {
  cameraOperations_.select(code);
  objectOperations_->select(code);
}

void ViewerCamera::setTarget(ManipulationTarget* target) {
  replaceObjectOperations(makeObjectOperationTable(access_, target));
}

void ViewerCamera::replaceObjectOperations(std::unique_ptr<ViewerOperationTable> table) {
  // A null table is replaced by an empty one, because the other methods use objectOperations_
  // without a null check. The old table is destroyed along with any operation being dragged.
  objectOperations_ = table ? std::move(table) : std::make_unique<ViewerOperationTable>();
}

}  // namespace tov
