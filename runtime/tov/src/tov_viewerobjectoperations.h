#pragma once

// The viewer camera's object table: 27 drag operations that move, rotate and scale the selected
// nodes as the manipulator handles of a scene editor do (free movement in the view plane, along one
// axis or in one plane; free rotation, about one axis or about the view direction; free, per-axis
// and uniform scaling). Each works from the camera snapshot of its drag and from the nodes'
// matrices saved when the drag began, and writes new local or world matrices through a
// ManipulationTarget. Matrices are four rows of four floats, rows 0 to 2 the (scaled) axes, row 3
// the translation; points are row vectors (p' = p x M).
//
// Codes (see ViewerOperationCode): 4 free move; 5-7 axis move on local axes, 8-10 on world axes;
// 11-13 plane move (the axis is the plane's normal) on local axes, 14-16 on world axes; 17 free
// rotate; 18-20 axis rotate about the node's own axis, 21-23 about the world axis; 24 view-axis
// rotate of the local matrix, 25 of the world matrix; 26 free scale; 27-29 axis scale; 30 uniform
// scale. Ctrl makes every one but the view-axis rotation ten times finer; a node with a joint piece
// moves 100 times as far in free moves and local-axis moves (joint nodes live in a model space a
// hundredth of the world's).

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/tov/src/tov_viewermousecamera.h"
#include "zu/sg/transformpiece.h"

namespace zu::sg {
class zuNode;
}

namespace tov {

// What the object operations move: a list of nodes and their matrices. Indices run from 0 to
// count() - 1.
class ManipulationTarget {
public:
  virtual ~ManipulationTarget() = default;
  virtual zu::sg::zuMatrix localMatrix(int32_t index) const = 0;
  virtual zu::sg::zuMatrix worldMatrix(int32_t index) const = 0;
  virtual void setLocalMatrix(int32_t index, const zu::sg::zuMatrix& matrix) = 0;
  virtual void setWorldMatrix(int32_t index, const zu::sg::zuMatrix& matrix) = 0;
  virtual const std::vector<zu::sg::zuNode*>& nodes() const = 0;
  virtual int32_t count() const = 0;
};

// One object operation: begin saves every node's local and world matrix after the camera snapshot;
// apply computes one matrix per node from them.
class ObjectOperation : public ViewerOperation {
public:
  enum Kind : int32_t {
    kFreeMove,
    kAxisMove,
    kPlaneMove,
    kFreeRotate,
    kAxisRotate,
    kViewAxisRotate,
    kFreeScale,
    kAxisScale,
    kUniformScale,
  };

  ObjectOperation(ICameraAccess* access, ManipulationTarget* target, Kind kind, int32_t axis, bool worldAxes);

  void begin(const MouseEvent& event) override;
  // Writes one matrix per node, for as many nodes as both the target and the saved matrices have.
  // Nothing without a target, with an unusable camera snapshot or a window without a client area; a
  // node whose saved matrix has no inverse or a zero axis keeps its matrix.
  void apply(const MouseEvent& event) override;

  Kind kind() const { return kind_; }
  int32_t axis() const { return axis_; }
  bool worldAxes() const { return worldAxes_; }
  const std::vector<zu::sg::zuMatrix>& savedLocal() const { return savedLocal_; }
  const std::vector<zu::sg::zuMatrix>& savedWorld() const { return savedWorld_; }

private:
  ManipulationTarget* target_;
  Kind kind_;
  int32_t axis_;
  bool worldAxes_;
  std::vector<zu::sg::zuMatrix> savedLocal_;
  std::vector<zu::sg::zuMatrix> savedWorld_;
};

// The 27 operations under their codes, over the access and the target (null: each does nothing).
std::unique_ptr<ViewerOperationTable> makeObjectOperationTable(ICameraAccess* access, ManipulationTarget* target);

}  // namespace tov
