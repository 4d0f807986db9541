#pragma once

// The viewer's mouse camera: flies a camera through the running scene with the mouse, as in a 3-D
// editor's viewport. With Alt held the left button orbits round the aim point, the middle button
// pans, the right button (or left and middle together) dollies towards or away from the aim point,
// and the wheel zooms. Without Alt, and where the event allows it, the left button drives the
// selected object manipulation instead (the object table; its operations share the drag snapshot
// of ViewerOperation).
//
// Every drag works from the snapshot its first move took: each apply recomputes the camera from the
// saved eye, aim and up vector and the cursor's offset, so nothing drifts and going back to the
// first position restores the start. Matrices are row-major with points as row vectors (p' = p x M).
//
// The viewer camera never owns a camera: it reads and writes one through ICameraAccess. It has no
// lock; its user serialises the calls with whatever else reads the camera.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

namespace platform::window {
class Window;
}

namespace tov {

class ManipulationTarget;

struct ViewerVector {
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
};

struct ViewerMatrix {
  float m[4][4] = {};
};

// One mouse event as every user builds it.
struct MouseEvent {
  enum : uint32_t {
    kLeft = 1,
    kRight = 2,
    kMiddle = 4,
    kCtrl = 8,
    kAlt = 16,
    kShift = 32,
  };
  platform::window::Window* window = nullptr;  // takes the mouse capture during a drag; may be null
  int32_t x = 0, y = 0;                        // client pixels, origin top left, y down
  uint32_t buttons = 0;                        // the bits above
  int32_t wheel = 0;                           // wheel delta; 0 when its magnitude is under 120
  int32_t width = 0, height = 0;               // client size in pixels
  uint8_t manipulate = 0;                      // non-zero lets the object table see the event
};

// A mouse event waiting for the thread that owns the viewer camera.
struct QueuedMouseEvent {
  enum Kind : int32_t { kDown, kUp, kMove, kWheel } kind = kMove;
  MouseEvent event;
};

// The camera the viewer moves.
class ICameraAccess {
public:
  virtual ~ICameraAccess() = default;
  virtual float fovY() const = 0;  // vertical field of view, radians
  virtual ViewerVector eye() const = 0;
  virtual ViewerVector aim() const = 0;
  virtual ViewerVector up() const = 0;
  virtual void setEye(const ViewerVector& eye) = 0;
  virtual void setAim(const ViewerVector& aim) = 0;
  virtual void setUp(const ViewerVector& up) = 0;
};

// One drag operation. begin takes the snapshot below; apply moves from it.
class ViewerOperation {
public:
  explicit ViewerOperation(ICameraAccess* access) : access_(access) {}
  virtual ~ViewerOperation() = default;
  ViewerOperation(const ViewerOperation&) = delete;
  ViewerOperation& operator=(const ViewerOperation&) = delete;

  virtual void begin(const MouseEvent& event);
  virtual void apply(const MouseEvent& event) = 0;

  // Whether begin found a usable camera: eye and aim apart, the up vector off the view direction,
  // every value finite. An operation leaves the camera alone after a begin that did not.
  bool snapshotUsable() const { return usable_; }
  const ViewerMatrix& view0() const { return view0_; }
  const ViewerMatrix& cameraToWorld0() const { return cameraToWorld0_; }
  float fovY0() const { return fovY0_; }
  float distance0() const { return distance0_; }
  const MouseEvent& event0() const { return event0_; }

  // (2x / w - 1, 1 - 2y / h): -1 to 1 across the window, y growing upwards.
  static void normalisedPosition(const MouseEvent& event, float& nx, float& ny);

protected:
  // The point under the normalised position on the plane through the aim point facing the camera
  // of the snapshot (the field of view is read again from the access).
  ViewerVector unproject(float nx, float ny) const;

  ICameraAccess* access_;
  ViewerVector eye0_, aim0_, up0_;
  ViewerMatrix view0_;
  ViewerMatrix cameraToWorld0_;
  float fovY0_ = 0.0f;
  float distance0_ = 0.0f;
  MouseEvent event0_;
  bool usable_ = false;
};

// Operation codes: one space for the camera and the object tables; 0 is none.
enum ViewerOperationCode : int32_t {
  kViewerNoOperation = 0,
  kViewerOrbit = 1,
  kViewerPan = 2,
  kViewerZoom = 3,
  kViewerFirstObjectOperation = 4,
  kViewerLastObjectOperation = 30,
};

// Operations by code, with the one selected for the next move (pending) and the one dragging
// (active); both null when idle.
class ViewerOperationTable {
public:
  // Holds the operation under the code (replacing one held there).
  void add(int32_t code, std::unique_ptr<ViewerOperation> operation);
  ViewerOperation* find(int32_t code) const;
  bool empty() const { return operations_.empty(); }

  // Ends the drag; the code's operation (when the table holds it and it is not 0) becomes pending.
  void select(int32_t code);
  void clear() { active_ = pending_ = nullptr; }
  // The move step: a pending operation becomes active and begins at the event; an active one
  // (also one that began here) applies it.
  void move(const MouseEvent& event);

  ViewerOperation* active() const { return active_; }
  ViewerOperation* pending() const { return pending_; }

private:
  std::map<int32_t, std::unique_ptr<ViewerOperation>> operations_;
  ViewerOperation* active_ = nullptr;
  ViewerOperation* pending_ = nullptr;
};

class ViewerCamera {
public:
  enum OperateMode : int32_t { kCameraOnly = 1, kMove = 2, kRotate = 3, kScale = 4 };

  // The access and the target stay the caller's and must outlive the viewer camera. The camera
  // table holds an orbit, a pan and a zoom operation over the access; the object table the 27
  // manipulations over the target (each does nothing without one).
  explicit ViewerCamera(ICameraAccess* access, ManipulationTarget* target = nullptr);
  ~ViewerCamera();
  ViewerCamera(const ViewerCamera&) = delete;
  ViewerCamera& operator=(const ViewerCamera&) = delete;

  // A button went down or up: ends the drag of both tables and selects what the buttons now ask.
  void onButton(const MouseEvent& event);
  // Starts a pending operation, applies the active ones, and takes or lets go the mouse capture.
  void onMove(const MouseEvent& event);
  // Zooms about the window's centre by the wheel delta; nothing during a camera drag.
  void onWheel(const MouseEvent& event);
  // Selects the code as pending in both tables (a table without it has nothing pending).
  void selectOperation(int32_t code);

  // Read and written from any thread (the debug methods' mode setters take no lock).
  int32_t operateMode() const { return operateMode_.load(std::memory_order_relaxed); }
  void setOperateMode(int32_t mode) { operateMode_.store(mode, std::memory_order_relaxed); }
  bool isOperating() const { return cameraOperations_.active() || objectOperations_->active(); }

  ICameraAccess* cameraAccess() const { return access_; }
  ViewerOperationTable& cameraOperations() { return cameraOperations_; }
  ViewerOperationTable& objectOperations() { return *objectOperations_; }
  // Puts a new object table in place of the current one (a new target's manipulations).
  void replaceObjectOperations(std::unique_ptr<ViewerOperationTable> table);
  // A new object table over the target (null: none) and the kept access; any object drag ends.
  void setTarget(ManipulationTarget* target);

  // The codes a button event selects on the camera and on the object table.
  static void buttonCodes(const MouseEvent& event, int32_t operateMode, int32_t& cameraCode,
                          int32_t& objectCode);

private:
  ICameraAccess* access_;
  ViewerOperationTable cameraOperations_;
  std::unique_ptr<ViewerOperationTable> objectOperations_;
  std::atomic<int32_t> operateMode_{kCameraOnly};
};

}  // namespace tov
