#pragma once

// An animator on a small actor for the animator's rows: node "actor" (below a top node) carries the animator, its child
// "bone" a probe piece named "joint" with animatable float ("translate.x", "translate.y"), float4
// ("rotate") and int ("hide") properties and one plain float ("weight", not animatable). Motions are
// take files written into a temporary workspace and loaded as motion sources.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/tests/sg_testutil.h"
#include "engine/gfx/tests/gfx_take_util.h"
#include "engine/framework/tests/temp_workspace.h"
#include "zu/amf/animator.h"
#include "zu/gfw/motionsource.h"
#include "zu/sg/node.h"
#include "zu/sg/piece.h"

namespace animator_testing {

using gfx::testing::TakeCurveFields;
using gfx::testing::TakeFields;
using zu::amf::zuAnimator;
using zu::gfw::zuMotionSource;

class ProbePiece : public zu::sg::zuMatterTrait<ProbePiece, zu::sg::zuPiece> {
public:
  ProbePiece() {
    setName(zuInternedString("joint"));
    ensurePropertyTable<ProbePiece>();
  }

  float translateX = 0, translateY = 0, weight = 0;
  float rotate[4] = {0, 0, 0, 1};
  int32_t hide = 0;
  int32_t writes = 0;   // setter calls of every property

  static void registerProperties(zu::sg::zuPropertyTable* table) {
    using namespace zu::sg;
    auto animatable = [](zuPropertyDescriptor d) {
      d.flags |= zuPropertyFlags::ANIMATABLE;
      return d;
    };
    table->add(animatable(zuPropertyDescriptor("translate.x", zuPropertyType::FLOAT, getFloat<&ProbePiece::translateX>,
                                               setFloat<&ProbePiece::translateX>)));
    table->add(animatable(zuPropertyDescriptor("translate.y", zuPropertyType::FLOAT, getFloat<&ProbePiece::translateY>,
                                               setFloat<&ProbePiece::translateY>)));
    table->add(zuPropertyDescriptor("weight", zuPropertyType::FLOAT, getFloat<&ProbePiece::weight>,
                                    setFloat<&ProbePiece::weight>));
    table->add(animatable(zuPropertyDescriptor(
        "rotate", zuPropertyType::FLOAT4,
        [](zuMatter* o, const zuPropertyDescriptor*) {
          const float* q = cast<ProbePiece>(o)->rotate;
          return zuPackVar::fromWriter([q](zuPackWriter& w) { w.writeFloatArray(q, 4); });
        },
        [](zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& v) {
          ProbePiece* p = cast<ProbePiece>(o);
          v.copyTo(p->rotate, 0, 4);
          ++p->writes;
        })));
    table->add(animatable(zuPropertyDescriptor(
        "hide", zuPropertyType::INT,
        [](zuMatter* o, const zuPropertyDescriptor*) {
          const int32_t h = cast<ProbePiece>(o)->hide;
          return zuPackVar::fromWriter([h](zuPackWriter& w) { w.writeInt(h); });
        },
        [](zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& v) {
          ProbePiece* p = cast<ProbePiece>(o);
          p->hide = int32_t(v.toInt(0));
          ++p->writes;
        })));
  }

private:
  template <float ProbePiece::*F>
  static zuPackVar getFloat(zu::sg::zuMatter* o, const zu::sg::zuPropertyDescriptor*) {
    const float f = cast<ProbePiece>(o)->*F;
    return zuPackVar::fromWriter([f](zuPackWriter& w) { w.writeFloat(f, zuPackPrecision::FLOAT32); });
  }
  template <float ProbePiece::*F>
  static void setFloat(zu::sg::zuMatter* o, const zu::sg::zuPropertyDescriptor*, const zuPackVar& v) {
    ProbePiece* p = cast<ProbePiece>(o);
    p->*F = v.toFloat(0.0f);
    ++p->writes;
  }
};

inline zuShortName16 name16(const char* text) {
  zuShortName16 n;
  n.assign(text);
  return n;
}

// A float curve with a key on every frame up to `frames` - 1: `perFrame` times the frame.
inline TakeCurveFields ramp(const std::string& target, float perFrame, uint32_t frames = 30) {
  TakeCurveFields c{target, 1, 0, {}, {}};
  for (uint32_t f = 0; f < frames; ++f) {
    c.keyFrames.push_back(f);
    c.values.push_back(perFrame * float(f));
  }
  return c;
}

// The same with the frame's tick as its value, so the property reads the tick last sampled (frames
// at 2000 ticks).
inline TakeCurveFields tickRamp(const std::string& target, uint32_t frames) { return ramp(target, 2000.0f, frames); }

// A curve that holds one value.
inline TakeCurveFields constant(const std::string& target, float value, uint64_t valueType = 1) {
  return TakeCurveFields{target, valueType, 0, {0}, {value}};
}

class AnimatorFixture : public SgDatabaseTest {
protected:
  void SetUp() override {
    SgDatabaseTest::SetUp();
    zuAnimator::setMotionBlendEnable(true);
    zuAnimator::setLinearInterpolationEnable(false);
    ws_ = std::make_unique<TempWorkspace>();
    scene_ = zu::sg::zuNode::create();
    actor_ = sgChild(scene_.get(), "actor");
    bone_ = sgChild(actor_, "bone");
    zuGrab<ProbePiece> probe(new ProbePiece);
    probe->setOwner(bone_);
    probe_ = probe.get();
    animator_ = zuAnimator::create();
    animator_->setOwner(actor_);
  }
  void TearDown() override {
    animator_->setOwner(nullptr);
    animator_ = nullptr;
    scene_->destroy();
    scene_ = nullptr;
    ws_.reset();
    zuAnimator::setMotionBlendEnable(true);
    zuAnimator::setLinearInterpolationEnable(false);
    SgDatabaseTest::TearDown();
  }

  // A motion source of `frames` frames (its take's last frame is frames - 1).
  zuGrab<zuMotionSource> source(const std::string& file, uint32_t frames, std::vector<TakeCurveFields> curves,
                                bool repeat = true, uint64_t layer = 0) {
    TakeFields f;
    f.end = int64_t(frames) - 1;
    f.isRepeat = repeat;
    f.layerId = layer;
    f.curves = std::move(curves);
    const std::vector<uint8_t> bytes = gfx::testing::takeFile(f);
    const std::string path = ws_->write("motions/" + file + ".take", std::string(bytes.begin(), bytes.end()));
    return zuMotionSource::load(path.c_str());
  }

  // Registers the source under the name.
  void add(const char* name, zuMotionSource* s, int32_t start = 0, int32_t duration = zuAnimator::kWholeSource,
           int32_t repeat = -1) {
    zuAnimator::MotionDesc d;
    d.source = s;
    d.startTick = start;
    d.duration = duration;
    d.repeat = repeat;
    animator_->registerMotion(name16(name), d);
  }

  // The node of the layer at position i (head first), or null.
  const zuAnimator::AnimNode* nodeAt(int32_t layer, int i = 0) const {
    const zuAnimator::AnimNode* n = animator_->layers().head(layer);
    while (n && i-- > 0) n = n->next;
    return n;
  }
  int nodesOn(int32_t layer) const {
    int count = 0;
    for (const zuAnimator::AnimNode* n = animator_->layers().head(layer); n; n = n->next) ++count;
    return count;
  }

  std::unique_ptr<TempWorkspace> ws_;
  zuGrab<zu::sg::zuNode> scene_;   // a top node; the actor below it
  zu::sg::zuNode* actor_ = nullptr;
  zu::sg::zuNode* bone_ = nullptr;
  ProbePiece* probe_ = nullptr;
  zuGrab<zuAnimator> animator_;
};

}  // namespace animator_testing
