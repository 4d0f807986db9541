/*
 * Simulates a fixed pool of particles on the CPU and draws the live ones as textured squares.
 * update ages, respawns and moves the slots and writes their vertices into the chunks; prepare
 * turns the dirty bits into GPU objects and uploads; record binds them and issues the draws. They
 * run in that order within a frame, because record relies on the buffers that prepare creates and
 * fills. The vertex count and the dirty bits are what carry the result of one phase to the next.
 */
#include "game/scene/timeline/adv_particle.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/player/adv_player.h"
#include "game/scene/draw/adv_geometry.h"
#include "game/scene/draw/adv_image_source.h"
#include "game/scene/draw/adv_sprite.h"

namespace brisk::game {

namespace {

constexpr float kEpsilon = 1.1920929e-7f;
constexpr uint32_t kChunkBytes = AdvParticle::kChunkVertices * sizeof(AdvVertex);
// 65520 / 1638 is 40 bytes a vertex: ten floats for position, colour and texture coordinates. A
// change of the vertex layout or the chunk size stops the build here.
static_assert(kChunkBytes == 65520);
// 31 chunks of 273 squares hold 8463, more than the 8192 slots, so writeVertices can index the
// chunks without a bounds check.
static_assert(AdvParticle::kChunkCount * (AdvParticle::kChunkVertices / 6) >= AdvParticle::kSlotCount);

AdvVec3 transformDirection(const AdvMat4& m, const AdvVec3& v) {
  // With w at 0 a translation in the matrix has no effect; only its rotation and scale apply.
  const AdvVec4 out = mat4TransformVec4(m, {v.x, v.y, v.z, 0.0f});
  return {out.x, out.y, out.z};
}

AdvVec3 add(const AdvVec3& a, const AdvVec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
AdvVec3 scaled(const AdvVec3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }

// The unit vector of (x, y[, z]); false for a zero length.
bool normalise(float& x, float& y, float& z) {
  const float length = std::sqrt(x * x + y * y + z * z);
  // Leaves before the division with the arguments untouched; each caller picks its own fallback
  // point.
  if (length == 0.0f) return false;
  x /= length;
  y /= length;
  z /= length;
  return true;
}

}  // namespace

AdvParticle::AdvParticle(AdvPlayer* player, AdvImageSource* image, const AdvParticleParam& param)
    : player_(player), param_(param) {
  initSpriteUniforms(state_.uniforms);
  state_.target = player_ ? player_->getScreenTexture() : nullptr;
  state_.blendMode = kAdvBlendNormal;
  state_.topology = kAdvTriangleList;
  state_.vertexShader = advSpriteVertexShader(player_);
  state_.fragmentShader = advSpritePixelShader(player_, kAdvSpriteShaderPlain);
  setImage(image);
  slots_.resize(kSlotCount);
  chunks_.resize(kChunkCount);
  for (Chunk& chunk : chunks_) chunk.vertices.resize(kChunkVertices);
  dirty_ = kDirtyAll;
}

AdvParticle::~AdvParticle() {
  uniformBuffer_.reset();
  sampler_.reset();
  descriptorSet_.reset();
  renderPass_.reset();
  pipeline_.reset();
  chunks_.clear();
}

void AdvParticle::setImage(AdvImageSource* image) {
  image_ = AdvRef<AdvImageSource>(image);
  zvkTextureData* texture = image ? image->getTexture(0) : nullptr;
  // The texture is bound through the descriptor set, so a new one needs a rebuild, not just an
  // upload. It is fetched from the source only here: if the source later offers another texture,
  // setImage has to be called again.
  if (state_.texture0 != texture) {
    state_.texture0 = texture;
    dirty_ |= kDirtyRebuild;
  }
}

void AdvParticle::setFrameColorBuffer(zvkBufferData* buffer) {
  if (state_.extraUniformBuffer == buffer) return;
  state_.extraUniformBuffer = buffer;
  dirty_ |= kDirtyRebuild;
}

size_t AdvParticle::liveCount() const {
  return static_cast<size_t>(std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.remaining > 0.0f; }));
}

// ---- simulation

void AdvParticle::update(float deltaSeconds, bool rebuildVertices) {
  // Also keeps the interval below from dividing by zero.
  if (param_.quantity <= 0) return;
  stepAccumulator_ += deltaSeconds;
  // The time is kept, so short frames add up: at 60 frames a second a step runs about every second
  // call.
  if (stepAccumulator_ < kStep) return;

  // If steps run without rebuildVertices, the count stays 0 and record draws nothing until a later
  // call writes the vertices.
  vertexCount_ = 0;
  dirty_ |= kDirtyVertices;
  const AdvVec3 direction = transformDirection(mat4EulerDegrees(param_.vel_rot), {1.0f, 0.0f, 0.0f});
  // Seconds per birth: a duration of 2000 and a quantity of 100 give 2 / 100 = 0.02 s, so a step
  // of 1/30 s pays for one or two. A duration of 0 makes the interval 0, and then every slot that
  // has run out respawns in each step.
  const float interval = static_cast<float>(param_.duration) * 0.001f / static_cast<float>(param_.quantity);
  while (stepAccumulator_ >= kStep) {
    spawnAccumulator_ += kStep;
    totalTime_ += kStep;
    const float t = totalTime_;
    AdvVec3 wind = param_.force_vector;
    if (param_.force_swing != 0.0f) {
      // Three slow sines make the gusts come and go without a period the eye catches.
      const float k = std::sin(0.8975979f * t) * std::sin(0.3926991f * t) * std::sin(2.0943952f * t) * param_.force_swing;
      wind.x += std::sin(1.6444274f * t) * k;
      wind.y += std::cos(1.1044662f * t) * k;
      wind.z += std::cos(1.1044662f * t) * k;
    }
    const AdvVec3 accel = scaled(param_.force_accel, kStep);
    const AdvVec3 drift = scaled(wind, kStep);
    for (Slot& slot : slots_) {
      slot.remaining -= kStep;
      // A slot is free only below zero; new slots start at 0 and get there in the first step. Free
      // slots are taken in index order, and credit that finds no free slot carries over to later
      // steps.
      if (slot.remaining < 0.0f && spawnAccumulator_ >= interval) {
        spawnAccumulator_ -= interval;
        respawn(slot, direction);
      }
      // A slot respawned just above also moves in this step, so it is first drawn at an age of at
      // least one step.
      if (slot.remaining > 0.0f) {
        slot.velocity = add(slot.velocity, accel);
        // The velocity already includes this step's acceleration. Wind shifts the position
        // directly and never builds up in the velocity.
        slot.position = add(slot.position, add(scaled(slot.velocity, kStep), drift));
        slot.age += kStep;
      }
    }
    stepAccumulator_ -= kStep;
  }
  if (rebuildVertices) writeVertices();
}

void AdvParticle::respawn(Slot& slot, const AdvVec3& direction) {
  slot.position = spawnPosition();
  // A scale of 1 without randomness gives a square with a side of 100 units.
  slot.size = param_.scale * 100.0f + player_->randomHalf() * param_.scale_randomness * 100.0f;
  slot.velocity = scaled(direction, param_.vel_speed);
  // Omni jitters each axis on its own; One changes only the speed along the emitter's direction,
  // so the particles keep to that line.
  if (param_.vel_random_type == kAdvParticleOmni) {
    const float v = param_.vel_randomness;
    slot.velocity = add(slot.velocity, {player_->randomHalf() * v, player_->randomHalf() * v, player_->randomHalf() * v});
  } else if (param_.vel_random_type == kAdvParticleOne) {
    slot.velocity = add(slot.velocity, scaled(direction, player_->randomHalf() * param_.vel_randomness));
  }
  slot.age = 0.0f;
  // Milliseconds to seconds: 2000 becomes 2.0. If the random part brings the result to 0 or below,
  // the particle is never moved or drawn, yet its birth has used up one interval of credit.
  slot.lifetime = static_cast<float>(param_.lifetime) * 0.001f +
                  player_->randomHalf() * static_cast<float>(param_.lifetime_randomness) * 0.001f;
  slot.remaining = slot.lifetime;
  slot.opacity = player_->randomHalf() * param_.opacity_randomness + param_.opacity;
}

AdvVec3 AdvParticle::spawnPosition() {
  AdvVec3 p = shapePoint(param_.gen_scale + player_->randomHalf() * param_.gen_scale_randomness);
  // Jittered before and after the emitter's rotation and offset.
  const float g2 = param_.gen_pos_randomness2;
  // Braced initialisers are evaluated left to right, so the random numbers are drawn in the order
  // x, y, z.
  p = add(p, {player_->randomHalf() * g2, player_->randomHalf() * g2, player_->randomHalf() * g2});
  // The first jitter turns with the shape. The offset is added after the rotation, so it and the
  // second jitter stay along the owner's axes.
  p = add(transformDirection(mat4EulerDegrees(param_.gen_rot), p), param_.gen_pos);
  const float g1 = param_.gen_pos_randomness;
  return add(p, {player_->randomHalf() * g1, player_->randomHalf() * g1, player_->randomHalf() * g1});
}

// a is the full extent of the shape: circles and spheres have the radius h = a / 2, while lines,
// planes and cubes have sides of length a.
AdvVec3 AdvParticle::shapePoint(float a) {
  AdvPlayer& r = *player_;
  const float h = a / 2.0f;
  AdvVec3 p;
  switch (param_.gen_shape) {
    case kAdvParticlePoint: break;
    case kAdvParticleCircle: {
      // A filled disc, denser at the centre.
      float d1 = r.randomSigned(), d2 = r.randomSigned(), unused = 0.0f;
      if (!normalise(d1, d2, unused)) d1 = d2 = 0.0f;
      const float u = r.randomUnit();
      p = {u * d2 * h, u * d1 * h, 0.0f};
      break;
    }
    case kAdvParticleCircleEdge: {
      float d1 = r.randomSigned(), d2 = r.randomSigned(), unused = 0.0f;
      // A zero direction must still land on the rim, so it becomes (h, 0, 0); the filled disc
      // above falls back to its centre instead.
      p = normalise(d1, d2, unused) ? AdvVec3{d2 * h, d1 * h, 0.0f} : AdvVec3{h, 0.0f, 0.0f};
      break;
    }
    case kAdvParticleSphere: {
      float d1 = r.randomHalf(), d2 = r.randomHalf(), d3 = r.randomHalf();
      if (!normalise(d1, d2, d3)) d1 = d2 = d3 = 0.0f;
      const float u = r.randomUnit();
      p = {u * d3 * h, u * d2 * h, u * d1 * h};
      break;
    }
    case kAdvParticleSphereSurface: {
      float d1 = r.randomSigned(), d2 = r.randomSigned(), d3 = r.randomSigned();
      p = normalise(d1, d2, d3) ? AdvVec3{d3 * h, d2 * h, d1 * h} : AdvVec3{h, 0.0f, 0.0f};
      break;
    }
    case kAdvParticleLine: p.x = r.randomHalf() * a; break;
    case kAdvParticlePlane:
      p.y = r.randomHalf() * a;
      p.x = r.randomHalf() * a;
      break;
    case kAdvParticlePlaneEdge: {
      // One draw picks the side, a quarter of the range each: with a = 10, a pick of 0.6 gives x =
      // 5 and a random y.
      const float pick = r.randomUnit();
      if (pick < 0.5f) {
        p.y = pick < 0.25f ? h : -h;
        p.x = r.randomHalf() * a;
      } else {
        p.x = pick < 0.75f ? h : -h;
        p.y = r.randomHalf() * a;
      }
      break;
    }
    case kAdvParticleCube:
      p.z = r.randomHalf() * a;
      p.y = r.randomHalf() * a;
      p.x = r.randomHalf() * a;
      break;
    case kAdvParticleCubeSurface: {
      // A sixth of the range for each face: a pick of 0.4 falls in the y pair and below 0.5, so y
      // = h while x and z are random.
      const float pick = r.randomUnit();
      if (pick < 0.333333f) {
        p.z = pick < 0.166666f ? h : -h;
        p.x = r.randomHalf() * a;
        p.y = r.randomHalf() * a;
      } else if (pick < 0.666666f) {
        p.y = pick < 0.5f ? h : -h;
        p.x = r.randomHalf() * a;
        p.z = r.randomHalf() * a;
      } else {
        p.x = pick < 0.833333f ? h : -h;
        p.y = r.randomHalf() * a;
        p.z = r.randomHalf() * a;
      }
      break;
    }
    case kAdvParticleCubeEdge: {
      // Twelve edges, one twelfth of the pick each: the axis the edge runs along and its two fixed
      // corner coordinates.
      struct Edge {
        int axis;  // 0 x, 1 y, 2 z
        // Signs, multiplied by h below.
        float first, second;
      };
      static constexpr Edge kEdges[12] = {
          {1, 1, 1},  {1, -1, 1},  {1, 1, -1}, {1, -1, -1}, {2, 1, 1},  {2, -1, 1},
          {0, 1, 1},  {0, 1, -1},  {2, 1, -1}, {2, -1, -1}, {0, -1, 1}, {0, -1, -1},
      };
      static constexpr float kThresholds[11] = {0.08333333f, 0.1666666f, 0.25f,      0.333333f, 0.416666f, 0.5f,
                                                0.5833333f,  0.6666666f, 0.75f, 0.8333333f, 0.9166666f};
      const float pick = r.randomUnit();
      // Counts the thresholds at or below the pick. A pick of 0.3 passes three, so index 3 is
      // taken: {1, -1, -1}, an edge along y at x = -h, z = -h. Passing all eleven gives 11, the
      // last entry, so the index stays in range.
      const int index = static_cast<int>(std::upper_bound(kThresholds, kThresholds + 11, pick) - kThresholds);
      const Edge& edge = kEdges[index];
      const float free = r.randomHalf() * a;
      // The fixed pair is (x, z) along y, (x, y) along z, (y, z) along x.
      if (edge.axis == 1) {
        p = {edge.first * h, free, edge.second * h};
      } else if (edge.axis == 2) {
        p = {edge.first * h, edge.second * h, free};
      } else {
        p = {free, edge.first * h, edge.second * h};
      }
      break;
    }
    default: advLog(300, "AdvParticle 定義されていない射出形状です"); break;
  }
  return p;
}

float AdvParticle::lifetimeOpacity(const Slot& slot) const {
  // writeVertices asks only for slots with life remaining, whose lifetime is therefore above 0;
  // another caller has to ensure the same.
  const float p = slot.age / slot.lifetime;
  const float o = slot.opacity;
  // Stays 1 until four fifths of the life, then falls evenly to 0 at its end: p = 0.9 gives 5 *
  // (0.2 - 0.1) = 0.5.
  const float fadeOut = 5.0f * (0.2f - std::min(std::max(p - 0.8f, 0.0f), 0.2f));
  switch (param_.opacity_func_lifetime) {
    case kAdvParticleFadeOut: return o * fadeOut;
    // Invisible until a fifth of the life, full from two fifths.
    case kAdvParticleFadeInOut: return o * fadeOut * 5.0f * std::min(std::max(p - 0.2f, 0.0f), 0.2f);
    default: return o;
  }
}

void AdvParticle::writeVertices() {
  uint64_t n = 0;
  for (const Slot& slot : slots_) {
    // Skipped slots leave no gap: live squares are packed from the first chunk on, so a particle's
    // place in the buffers can change between writes.
    if (slot.remaining <= 0.0f || slot.size <= kEpsilon) continue;
    const float alpha = lifetimeOpacity(slot);
    const float h = slot.size / 2.0f;
    const float x = slot.position.x, y = slot.position.y, z = slot.position.z;
    // 1638 is a multiple of 6, so a square never straddles two chunks: n = 1638 starts chunk 1 at
    // its first vertex.
    AdvVertex* v = chunks_[n / kChunkVertices].vertices.data() + n % kChunkVertices;
    // Two triangles that share a diagonal. All corners take the slot's z, so the square lies
    // parallel to the owner's xy plane.
    const float corners[6][4] = {
        {x - h, y - h, 0.0f, 0.0f}, {x + h, y - h, 1.0f, 0.0f}, {x - h, y + h, 0.0f, 1.0f},
        {x + h, y - h, 1.0f, 0.0f}, {x - h, y + h, 0.0f, 1.0f}, {x + h, y + h, 1.0f, 1.0f},
    };
    for (int i = 0; i < 6; ++i) {
      v[i] = AdvVertex{{corners[i][0], corners[i][1], z, 1.0f}, {1.0f, 1.0f, 1.0f, alpha}, {corners[i][2], corners[i][3]}};
    }
    n += 6;
  }
  vertexCount_ = n;
}

// ---- drawing

void AdvParticle::syncUniforms(const AdvSpriteUniforms& ownerBlock) {
  AdvSpriteUniforms block = ownerBlock;
  // The fog is given on a scale of 0 to 255: 51 becomes 0.2. It replaces the owner's own addend.
  block.addColor[0] = param_.fog.x / 255.0f;
  block.addColor[1] = param_.fog.y / 255.0f;
  block.addColor[2] = param_.fog.z / 255.0f;
  block.addColor[3] = param_.fog.w / 255.0f;
  block.size[0] = image_ ? static_cast<float>(image_->getWidth()) : 8.0f;
  block.size[1] = image_ ? static_cast<float>(image_->getHeight()) : 8.0f;
  const bool distance = param_.opacity_func_distance != 0;
  // The shader fades particles from 1/720 to 200/720 of the depth.
  block.distanceFade[0] = distance ? 0.0013888889f : 0.0f;
  block.distanceFade[1] = distance ? 0.2777778f : 0.0f;
  // An unchanged block costs no upload. The comparison spans the whole struct, so fields added to
  // it later are covered too.
  if (std::memcmp(&block, &state_.uniforms, sizeof block) == 0) return;
  state_.uniforms = block;
  dirty_ |= kDirtyUniforms;
}

// Creation follows dependency: the descriptor set takes the uniform buffer and the sampler, and
// the pipeline takes the descriptor set and the render pass.
void AdvParticle::rebuild() {
  zvkInstanceData* instance = advDrawInstance();
  renderPass_ = makeColorRenderPass(instance, state_.target);
  sampler_ = makeSampler(instance, 1, 2);
  uniformBuffer_ = makeUniformBuffer("UB_AdvParticle", instance, sizeof(AdvSpriteUniforms), &state_.uniforms);
  for (Chunk& chunk : chunks_) {
    // Made for a full chunk whatever the live count, so later uploads fit without new buffers.
    chunk.buffer = makeVertexBuffer("VB_AdvParticle", instance, kChunkVertices, chunk.vertices.data());
  }
  // Texture slot 1 is where sprites take their mask: white, so nothing is masked.
  descriptorSet_ = makeSpriteDescriptorSet(instance, uniformBuffer_.get(), state_.extraUniformBuffer, state_.texture0,
                                           player_ ? player_->getWhiteTexture() : nullptr, sampler_.get());
  pipeline_ = makeSpritePipeline(instance, descriptorSet_.get(), renderPass_.get(), state_.vertexShader,
                                 state_.fragmentShader, state_.blendMode, state_.topology);
}

void AdvParticle::prepare(zvkCommandBufferData* commandBuffer, const AdvSprite* owner) {
  if (owner) {
    // The render pass is made for the target, so another target needs a rebuild.
    if (state_.target != owner->passState().target) {
      state_.target = owner->passState().target;
      dirty_ |= kDirtyRebuild;
    }
    syncUniforms(owner->uniforms());
  }
  // Has to come before the uploads, which write into the buffers made here. On the first call all
  // the bits are set and all three branches run.
  if (dirty_ & kDirtyRebuild) {
    rebuild();
    dirty_ &= ~kDirtyRebuild;
  }
  if (dirty_ & kDirtyUniforms) {
    if (uniformBuffer_) {
      advgpu::updateBuffer(commandBuffer, uniformBuffer_.get(), sizeof(AdvSpriteUniforms), &state_.uniforms);
    }
    dirty_ &= ~kDirtyUniforms;
  }
  if (dirty_ & kDirtyVertices) {
    // Only the written part goes up: 2000 vertices make full = 1 and rest = 362, so one whole
    // chunk and 362 * 40 = 14480 bytes of the next.
    const uint64_t full = vertexCount_ / kChunkVertices;
    const uint32_t rest = static_cast<uint32_t>(vertexCount_ % kChunkVertices);
    for (uint64_t i = 0; i < full; ++i) {
      if (chunks_[i].buffer) advgpu::updateBuffer(commandBuffer, chunks_[i].buffer.get(), kChunkBytes, chunks_[i].vertices.data());
    }
    if (rest > 0 && chunks_[full].buffer) {
      advgpu::updateBuffer(commandBuffer, chunks_[full].buffer.get(), rest * uint32_t{sizeof(AdvVertex)},
                           chunks_[full].vertices.data());
    }
    dirty_ &= ~kDirtyVertices;
  }
  // Comes after the owner's target was taken over, since the viewport follows the target.
  setPassViewport(state_, player_);
}

const AdvPassState* AdvParticle::record(zvkCommandBufferData* commandBuffer, const AdvPassState* previous) {
  advgpu::markerBegin(commandBuffer, "AdvParticle");
  bindChained(commandBuffer, state_, previous, renderPass_.get(), pipeline_.get(), descriptorSet_.get());
  // The same split as in prepare, so the vertex count must not change between the two calls.
  const uint64_t full = vertexCount_ / kChunkVertices;
  const uint32_t rest = static_cast<uint32_t>(vertexCount_ % kChunkVertices);
  for (uint64_t i = 0; i < full; ++i) {
    advgpu::bindVertexBuffer(commandBuffer, chunks_[i].buffer.get());
    advgpu::draw(commandBuffer, kChunkVertices);
  }
  if (rest > 0) {
    advgpu::bindVertexBuffer(commandBuffer, chunks_[full].buffer.get());
    advgpu::draw(commandBuffer, rest);
  }
  advgpu::markerEnd(commandBuffer);
  // Points into this emitter, so it has to stay alive while the next drawer of the chain uses the
  // state.
  return &state_;
}

void AdvParticle::drawAlone(zvkCommandBufferData* commandBuffer, const AdvSprite* owner) {
  prepare(commandBuffer, owner);
  record(commandBuffer, nullptr);
  advgpu::endRenderPass(commandBuffer);
}

}  // namespace brisk::game
