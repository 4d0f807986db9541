/*
 * Creates the Bullet shapes behind the engine's primitive and compound shapes and ties their
 * lifetimes together. Each engine shape owns one Bullet shape and deletes it; a compound also
 * holds its children, because Bullet keeps only plain pointers to their shapes. Sizes come in as
 * full extents and are halved for Bullet.
 */
#include "engine/phy/src/bullet/phy_bullet_common.h"
#include "zu/phy/shape.h"

using zu::phy::toBullet;
using zu::sg::zuMatrix;

zuPhyShape::~zuPhyShape() { delete bulletShape_; }

zuAABB zuPhyShape::computeAabb(const zuMatrix& world) const {
  if (!bulletShape_) return zuAABB::empty();
  btVector3 lo, hi;
  // The local transform applies first, then the world matrix.
  bulletShape_->getAabb(toBullet(zu::sg::zuMatrixMultiply(localTransform_, world)), lo, hi);
  return zuAABB{zu::phy::fromBullet(lo), zu::phy::fromBullet(hi)};
}

#ifndef TOV_RODUVA
void zuPhyShape::setLocalScale(const zuVector& scale) {
  if (bulletShape_) bulletShape_->setLocalScaling(toBullet(scale));
}
#endif

void zuPhyShape::setMargin(double margin) {
  if (bulletShape_) bulletShape_->setMargin(margin);
}

namespace {

class zuPhyPrimitiveShape : public zuPhyShape {
public:
  zuPhyPrimitiveShape(int32_t kind, const zuVector& size, btCollisionShape* shape) : kind_(kind) {
    size_ = size;
    bulletShape_ = shape;
  }
  int32_t getShapeType() const override { return kind_; }

private:
  int32_t kind_;
};

}  // namespace

zuGrab<zuPhyShape> zuPhyShape::createPrimitive(const zuPhyCreateShapeArgs& args) {
  const zuVector& s = args.size;
  btCollisionShape* shape = nullptr;
  switch (args.kind) {
    case zuPHY_SHAPE_SPHERE:
      // Only x counts, as the diameter.
      shape = new btSphereShape(double(s.x) * 0.5);
      break;
    case zuPHY_SHAPE_BOX:
      shape = new btBoxShape(toBullet(s) * 0.5);
      break;
    case zuPHY_SHAPE_CAPSULE:
      // Bullet's height runs between the cap centres: size (1, 4) gives radius 0.5 and height 2,
      // so 3 from end to end.
      shape = new btCapsuleShape(double(s.x) * 0.5, double(s.y) * 0.5);
      break;
    case zuPHY_SHAPE_CYLINDER:
      shape = new btCylinderShape(toBullet(s) * 0.5);
      break;
    default:
      return nullptr;
  }
  zuGrab<zuPhyShape> made(new zuPhyPrimitiveShape(args.kind, s, shape));
  made->setLocalTransform(args.localTransform);
  return made;
}

zuPhyCompoundShape::zuPhyCompoundShape() { bulletShape_ = new btCompoundShape(true, 0); }

zuPhyCompoundShape::~zuPhyCompoundShape() {
  // The Bullet compound goes first: it points at the children's shapes.
  delete bulletShape_;
  // The base destructor runs next and deletes bulletShape_ again, so it must be null by then.
  bulletShape_ = nullptr;
  children_.clear();
}

void zuPhyCompoundShape::addChild(zuPhyShape* child) {
  if (!child || !child->bulletShape()) return;
  // Holds the child for as long as the compound points at its Bullet shape.
  children_.emplace_back(child);
  // Bullet copies the transform, so a later change to the child's does not reach the compound.
  static_cast<btCompoundShape*>(bulletShape_)->addChildShape(toBullet(child->localTransform()), child->bulletShape());
}
