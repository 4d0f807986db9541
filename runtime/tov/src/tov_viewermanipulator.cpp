// The debug viewer's manipulator handles and their picking. Built per engine build: the renderer's
// headers differ under TOV_RODUVA.
#include "runtime/tov/src/tov_viewermanipulator.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "runtime/tov/src/tov_instance.h"
#include "runtime/tov/src/tov_rpclistener.h"
#include "runtime/tov/src/tov_rpcselection.h"
#include "zu/amf/jointpiece.h"
#include "zu/foundation/vectormath.h"
#include "zu/gfw/camerapiece.h"
#include "zu/gfw/graphicsmanager.h"
#include "zu/gfw/renderer.h"
#include "zu/gfw/tooluiprimitive.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/texture.h"
#include "zu/sg/node.h"
#include "zu/sg/transformpiece.h"
#include "zu/zvk/zvk.h"

using zu::gfw::zuToolUIPrimitive;
using zu::sg::zuMatrix;

namespace {

// Relaxed order makes each load or store atomic but orders nothing around it, so two settings read
// one after the other may come from different updates.
inline auto manipulatorRelaxed() { return std::memory_order_relaxed; }

struct Axis {
  float x, y, z;
};
// A zero-length input gives the zero vector instead of a division by zero; the own-axis loop below
// relies on that to spot a collapsed row.
Axis unit(Axis a) {
  const float len = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
  return len > 0.0f ? Axis{a.x / len, a.y / len, a.z / len} : Axis{0.0f, 0.0f, 0.0f};
}

// The node's world matrix: its transform's, else its joint's; false when it has neither.
bool worldMatrixOf(zu::sg::zuNode* node, zuMatrix& out) {
  if (!node) return false;
  if (auto* transform = node->getPiece<zu::sg::zuTransformPiece>()) {
    out = transform->worldMatrix();
    return true;
  }
  if (auto* joint = node->getPiece<zu::amf::zuJointPiece>()) {
    out = joint->worldMatrix();
    return true;
  }
  return false;
}

// Builds rows 0 to 2 from the axes times the size and takes only the translation row from the
// given matrix, so a node's own scale never stretches its handles. Size 2 with the axis (0, 1, 0)
// gives the row (0, 2, 0).
zuMatrix placement(const Axis axes[3], float size, const zuMatrix& at) {
  zuMatrix m = zuMatrix::identity();
  for (int r = 0; r < 3; ++r) {
    m.at(r, 0) = axes[r].x * size;
    m.at(r, 1) = axes[r].y * size;
    m.at(r, 2) = axes[r].z * size;
  }
  for (int c = 0; c < 3; ++c) m.at(3, c) = at.at(3, c);
  return m;
}

// The cast yields null for a null pointer and for a renderer of another type; picking then does
// nothing.
zu::gfw::zuRenderer* fullRenderer(tovInstanceData* in) { return dynamic_cast<zu::gfw::zuRenderer*>(in->m.renderer); }

}  // namespace

void tovPushManipulator(tovInstanceData* in, zu::gfw::zuCameraPiece* camera) {
  tovInstanceData::Members& m = in->m;
  tov::RpcListener* listener = in->debugListener;
  zu::gfw::zuIRenderer* r = m.renderer;
  if (!listener || !camera || !r || !m.enableRenderUI.load(manipulatorRelaxed())) return;
  zuToolUIPrimitive* tool = r->getToolUIRenderer();
  if (!tool) return;
  // A stored 0 stands for no highlight and is passed on as all ones. This happens before the
  // selection is checked, so the tool renderer gets the current value even when no handle is
  // pushed.
  const uint32_t highlight = m.toolHighlight.load(manipulatorRelaxed());
  tool->setCurrentObjectId(highlight != 0 ? highlight : 0xFFFFFFFFu);

  const std::vector<zu::sg::zuNode*> nodes = listener->selectedNodes();
  zuMatrix world;
  if (nodes.empty() || !worldMatrixOf(nodes[0], world)) return;
  // Modes 2, 3 and 4 draw the move, rotate and scale handles; with any other mode nothing is
  // pushed.
  const int32_t mode = listener->operateMode();
  if (mode < 2 || mode > 4) return;

  const zuVector& eye = camera->eye();
  const zuVector& aim = camera->aim();
  const Axis forward = unit({aim.x - eye.x, aim.y - eye.y, aim.z - eye.z});
  // Depth is measured along the view direction rather than straight to the node, so handles keep
  // their size as the node moves sideways across the view.
  const float depth = (world.at(3, 0) - eye.x) * forward.x + (world.at(3, 1) - eye.y) * forward.y +
                      (world.at(3, 2) - eye.z) * forward.z;
  // tan(vfov / 2) * depth is half the visible height at the node, so the size is a quarter of that
  // height. A 90 degree view at depth 10 shows 20 units and gives size 5.
  const float size = std::tan(camera->vfov() * 0.5f) * depth * 0.5f;
  // The negated comparison also turns away a NaN, which a plain size <= 0 test would let through.
  if (!(size > 0.0f) || !std::isfinite(size)) return;  // behind the camera or no view

  Axis axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  if (m.axisMode.load(manipulatorRelaxed()) == 0)
    for (int i = 0; i < 3; ++i) {
      // Axis mode 0 uses the node's own rows, normalised to take its scale out. A row without
      // length keeps the world axis set above.
      const Axis own = unit({world.at(i, 0), world.at(i, 1), world.at(i, 2)});
      if (own.x != 0.0f || own.y != 0.0f || own.z != 0.0f) axes[i] = own;
    }
  const zuMatrix handles = placement(axes, size, world);
  switch (mode) {
    case 2:
      for (uint32_t kind : {zuToolUIPrimitive::kPlaneYZ, zuToolUIPrimitive::kPlaneXZ, zuToolUIPrimitive::kPlaneXY,
                            zuToolUIPrimitive::kMoveArrows})
        tool->push(kind, handles);
      break;
    case 3: {
      tool->push(zuToolUIPrimitive::kRotationRings, handles);
      // The free ring faces the camera.
      const zuVector& upVector = camera->upVector();
      // Crossing twice makes the up vector exactly perpendicular to the view direction, and the
      // third row points back at the camera, so the three rows form a right-handed frame.
      const Axis side = unit(zuCross(forward, {upVector.x, upVector.y, upVector.z}));
      const Axis up = zuCross(side, forward);
      const Axis facing[3] = {side, up, {-forward.x, -forward.y, -forward.z}};
      tool->push(zuToolUIPrimitive::kFreeRing, placement(facing, size, world));
      break;
    }
    case 4:
      tool->push(zuToolUIPrimitive::kScaleHandles, handles);
      break;
    default:
      break;
  }
}

void tovPickToolHandle(tovInstanceData* in) {
  tovInstanceData::Members& m = in->m;
  tovInstanceData::Members::ToolPick& pick = m.toolPick;
  zu::gfw::zuRenderer* r = fullRenderer(in);
  zuDevice* device = r ? r->getGraphicsManager()->device() : nullptr;
  if (!device) return;
  // The read-back comes before the early returns below, so a copy already recorded is collected
  // even when this call records no new one. A failed read keeps the last picked value and still
  // clears the flag.
  if (pick.pending && pick.texture) {
    uint32_t texel[2] = {};
    const zvkTextureSubresource sub{0, 0, 1};
    const zvkOffset3D origin{0, 0, 0};
    const zvkExtent3D one{1, 1, 1};
    if (zvkReadTexture(pick.texture, &sub, &origin, &one, sizeof texel, texel) == zvkSUCCESS)
      m.pickedToolValue.store(texel[0], manipulatorRelaxed());
    pick.pending = false;
  }
  zuTexture* ids = r->toolUIIdTarget();
  ::zuPBRRenderingPass* pass = r->getGraphicsManager()->renderingPass();
  zuContext* context = device->getBackBufferContext();
  if (!ids || !pass || !context || !context->work(context->currentIndex()).recording) return;
  // The picker position is a fraction of the pass size, cut down to a whole texel: 0.5 of 1920 is
  // texel 960, while 1.0 gives 1920, which is one past the end and counts as outside.
  const uint32_t x = uint32_t(float(pass->width()) * m.pickerU.load(manipulatorRelaxed()));
  const uint32_t y = uint32_t(float(pass->height()) * m.pickerV.load(manipulatorRelaxed()));
  if (x >= pass->width() || y >= pass->height()) {
    if (pick.texture) zvkDestroyTexture(pick.texture);
    pick.texture = nullptr;
    m.pickedToolValue.store(0, manipulatorRelaxed());
    return;
  }
  if (!pick.texture) {
    zvkCreateTextureArgs args{};
    args.code = zvkCREATE_TEXTURE_ARGS_CODE;
    // The staging texture holds one texel in the identifier target's own format. It is kept and
    // reused by later picks until the picker leaves the image or the release function runs.
    args.desc = {zvkTEXTURE_DESC_CODE, ids->getFormat(), {1, 1, 1}, 1, 1, zvkTextureUsage::STAGING_BIT, 0};
    args.name = "tov.pickresult";
    zvkCreateTexture(device->getZvkInstance(), &args, &pick.texture);
    // Returning here leaves pending false, so the next call reads nothing and tries the creation
    // again.
    if (!zuASSERT(pick.texture && "m.pick.result")) return;
  }
  zvkTextureCopyRegion region;
  region.srcOffset = {x, y, 0};
  const zvkCmdCopyTextureArgs copy{zvkCMD_COPY_TEXTURE_ARGS_CODE, ids->getZvkTexture(), pick.texture, 1, &region};
  zvkCmdCopyTexture(context->getCurrentCommandBuffer(), &copy);
  // Set only once the copy is recorded, which keeps the read-back away from a texture that nothing
  // was copied into.
  pick.pending = true;
}

void tovReleaseToolPick(tovInstanceData* in) {
  tovInstanceData::Members::ToolPick& pick = in->m.toolPick;
  if (pick.texture) zvkDestroyTexture(pick.texture);
  // Clearing the pointer makes a second release do nothing and lets a later pick create the
  // texture anew.
  pick.texture = nullptr;
  pick.pending = false;
}
