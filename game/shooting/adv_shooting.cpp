/*
 * Simulates gunfire and draws it as textured quads. The node setters keep copies of the script's
 * parameters, update emits and moves bullets and sparks, buildGeometry turns them into each pass's
 * vertex list, and draw uploads those lists in fixed blocks and records the passes. Within a frame
 * the calls belong in that order, because each one works on what the one before it left. The
 * setters and buildGeometry raise dirty bits on the passes, and draw does the work they stand for
 * and clears them.
 */
#include "game/shooting/adv_shooting.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/scene/draw/adv_geometry.h"
#include "game/scene/draw/adv_image_source.h"
#include "game/scene/objects/adv_camera.h"
#include "game/script/adv_script_engine.h"

namespace brisk::game {

namespace {

// A vertex takes 40 bytes, so a block of 1638 is 65520 bytes, just under 65536. As 1638 is also a
// multiple of 6, a quad's two triangles never straddle two buffers. The bullet limit follows from
// the same numbers: 61 blocks hold 99918 vertices, or 16653 quads.
constexpr uint32_t kBlockBytes = AdvShooting::kBlockVertices * sizeof(AdvVertex);
static_assert(kBlockBytes == 65520);
static_assert(AdvShooting::kMaxLiveBullets == 16653);

// Where the gunfire is seen from, in the scene's world.
constexpr AdvVec3 kEye{0.0f, 1550.0f, 0.0f};
constexpr float kDegreesToRadians = 0.017453292f;
// One pair for each vertex in the order appendQuad emits them: u runs from the current end (0) to
// the previous end (1), v from top to bottom. Changing one order means changing the other.
constexpr float kTexCoords[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};

// Script positions to the world: y and z negated.
AdvVec3 world(const AdvVec3& p) { return {p.x, -p.y, -p.z}; }

float length(const AdvVec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The unit vector from the channel's muzzle to its target; +x when they coincide.
AdvVec3 channelDirection(const ShootingBulletParams& channel) {
  const AdvVec3 d = vec3Sub(world(channel.dst_pos), world(channel.src_pos));
  const float n = length(d);
  // The negated test also catches a NaN length. An infinite length is refused too, since dividing
  // by it would not give a unit vector.
  if (!(n > 0.0f) || !std::isfinite(n)) return {1.0f, 0.0f, 0.0f};
  return vec3Scale(d, 1.0f / n);
}

// The perspective of a 90-degree horizontal field of view for the view size.
AdvMat4 gunfireProjection(float width, float height) {
  AdvMat4 m;
  m.m[0][0] = 1.0f;
  // With 1 for x, this keeps pixels square: a 1280 by 720 view gives about 1.778. A zero height
  // falls back to 1 instead of dividing by zero.
  m.m[1][1] = height > 0.0f ? width / height : 1.0f;
  m.m[2][2] = -1.0000002f;
  // Makes w equal to -z, so points in front of the eye, which have negative z here, get a positive
  // w.
  m.m[2][3] = -1.0f;
  m.m[3][2] = -0.02f;
  m.m[3][3] = 0.0f;
  return m;
}

// The script's alpha is dropped and 1 used in its place; the other channels go from 0 to 255 to 0
// to 1, so 51 becomes 0.2.
AdvVec4 colourOf(const AdvVec4& c) { return {c.x / 255.0f, c.y / 255.0f, c.z / 255.0f, 1.0f}; }

// The view of the frame: the camera's rotation about the eye, x and y scaled to the screen.
struct GunfireView {
  AdvMat4 rotation;
  float scale = 1.0f;
  float nearest = 0.0f;  // a corner nearer than this in front of the eye hides its quad

  AdvVec3 operator()(const AdvVec3& p) const {
    // Only the camera's rotation enters here; the eye stays at kEye wherever the camera is. The
    // scale is applied to x and y but not to z, so it enlarges the picture without changing the
    // depth that visible tests.
    const AdvVec4 v = mat4TransformVec4(rotation, {p.x - kEye.x, p.y - kEye.y, p.z - kEye.z, 1.0f});
    return {v.x * scale, v.y * scale, v.z};
  }
  // Every corner far enough in front of the eye, and a number (a script's infinite or undefined
  // value never reaches a vertex).
  bool visible(const AdvVec3* corners, size_t count) const {
    for (size_t i = 0; i < count; ++i) {
      const AdvVec3& c = corners[i];
      // Written as a negated comparison so that a NaN depth fails as well.
      if (!(c.z <= -nearest) || !std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z)) return false;
    }
    return true;
  }
};

// Adds two triangles, six vertices, that share the edge from the previous top to the current
// bottom. It does not check the limit itself, so callers ask hasRoom for 6 vertices first.
void appendQuad(std::vector<AdvVertex>& out, const AdvVec3 (&corners)[4], const AdvVec4& colour) {
  // Corners: current top, current bottom, previous top, previous bottom.
  const AdvVec3* order[6] = {&corners[0], &corners[2], &corners[1], &corners[2], &corners[3], &corners[1]};
  for (size_t i = 0; i < 6; ++i) {
    out.push_back(AdvVertex{{order[i]->x, order[i]->y, order[i]->z, 1.0f},
                            {colour.x, colour.y, colour.z, colour.w},
                            {kTexCoords[i][0], kTexCoords[i][1]}});
  }
}

}  // namespace

// Until setTarget names another texture, the passes draw into the player's screen texture.
// Elements 0, 5, 10 and 15 of the projection are its diagonal, so it starts as the identity and
// the first buildGeometry replaces it. The passes start with every dirty bit set, which makes the
// first draw build their GPU objects.
AdvShooting::AdvShooting(AdvPlayer* player) : player_(player) {
  for (Pass& pass : passes_) {
    pass.target = player_ ? player_->getScreenTexture() : nullptr;
    std::fill(std::begin(pass.uniforms.intensity), std::end(pass.uniforms.intensity), 1.2f);
    for (int i = 0; i < 4; ++i) pass.uniforms.projection[i * 5] = 1.0f;
  }
}

AdvShooting::~AdvShooting() = default;

size_t AdvShooting::liveBullets() const {
  size_t count = 0;
  for (const auto& [no, state] : states_) count += state.bullets.size();
  return count;
}

// ---- nodes

void AdvShooting::setBegin(ScenarioCommand* node) {
  // Forgetting the node matters: after a null, the same node handed in again counts as a new run.
  if (!node) {
    active_ = false;
    begin_ = nullptr;
    return;
  }
  // The same node may come in every frame; without this test the timers would be re-armed each
  // time and never run out. It also means that a run stopped by setEnd or setEnvironment is not
  // restarted by the node it began with.
  if (node == begin_) return;
  const bool wasActive = active_;
  active_ = true;
  begin_ = node;
  capReported_ = false;
  // A new node re-arms the timer and repeat count of each known channel. If a run was already
  // going, its bullets keep flying and the fractions of shots are kept; only a start from the
  // inactive state clears them. Channels that arrive later get their state in stateOf.
  for (const auto& [no, channel] : channels_) {
    ChannelState& state = states_[no];
    state.timer = channel.interval;
    state.repeat = channel.repeat;
    if (!wasActive) {
      state.bullets.clear();
      state.accumulator = 0.0f;
    }
  }
}

// Unlike in setBegin, a null node changes nothing here. A real one ends the run and drops the
// emission states together with their bullets.
void AdvShooting::setEnd(ScenarioCommand* node) {
  if (!node) return;
  active_ = false;
  states_.clear();
}

void AdvShooting::setEnvironment(ScenarioCommand* node) {
  auto* env = dynamic_cast<ShootingEnvCommand*>(node);
  // A null node or one of another type also stops the run, but the last environment values stay in
  // place.
  if (!env) {
    active_ = false;
    return;
  }
  // Copies just the parameter part of the node, so update and buildGeometry do not depend on the
  // node staying alive.
  environment_ = static_cast<const ShootingEnvParams&>(*env);
  // The lane hands the same key over every frame: its path is built again only when the script or the
  // image name differ from the last one's.
  const std::string& script = node->script ? node->script->name : kNoScript;
  if (!environmentPathBuilt_ || script != environmentScript_ || env->image != environmentImage_) {
    environmentPath_ = player_ ? player_->buildParticlePath(node, env->image) : std::string();
    environmentScript_ = script;
    environmentImage_ = env->image;
    environmentPathBuilt_ = true;
  }
  // The path is cached but the source is looked up on each call, so a source that appears or
  // changes under the same path is noticed. The pointer comparison below keeps an unchanged one
  // from forcing a rebuild every frame.
  AdvImageSource* image = player_ ? player_->findImageSource(environmentPath_, false) : nullptr;
  for (Pass& pass : passes_) {
    if (pass.image.get() == image) continue;
    pass.image = AdvRef<AdvImageSource>(image);
    pass.dirty |= kDirtyRebuild;
  }
}

void AdvShooting::setBullet(ScenarioCommand* node) {
  const auto* bullet = dynamic_cast<ShootingBulletCommand*>(node);
  if (!bullet) return;
  // A later node with the same number replaces the channel's parameters; its timer and bullets
  // live in states_ and are left alone.
  channels_[bullet->no] = static_cast<const ShootingBulletParams&>(*bullet);
}

// The input is bound through the pass's descriptor set, so a new one needs a rebuild. Null is
// accepted: rebuild then binds the white texture.
void AdvShooting::setInputTexture(zvkTextureData* texture) {
  for (Pass& pass : passes_) {
    if (pass.input == texture) continue;
    pass.input = texture;
    pass.dirty |= kDirtyRebuild;
  }
}

// The render pass is made for its target, so a new one needs a rebuild. A null target makes draw
// skip the pass.
void AdvShooting::setTarget(zvkTextureData* target) {
  for (Pass& pass : passes_) {
    if (pass.target == target) continue;
    pass.target = target;
    pass.dirty |= kDirtyRebuild;
  }
}

// ---- simulation

AdvShooting::ChannelState& AdvShooting::stateOf(int32_t no, const ShootingBulletParams& channel) {
  auto found = states_.find(no);
  if (found != states_.end()) return found->second;
  // A channel that joins a run starts as the run's channels did.
  ChannelState& state = states_[no];
  state.timer = channel.interval;
  state.repeat = channel.repeat;
  return state;
}

void AdvShooting::update(float deltaSeconds, const AdvCamera& camera) {
  if (!active_) return;
  // A slow frame is shortened rather than caught up: after 0.1 s the gunfire advances by 0.033 s,
  // which bounds how far a bullet can jump in one step.
  const float t = std::min(deltaSeconds, kMaxStep);
  // Fractions of a millisecond are dropped, so a step of 0.0167 s takes 16 off the timers.
  const int32_t ms = static_cast<int32_t>(std::trunc(t * 1000.0f));
  size_t live = liveBullets();
  const float screenHeight = camera.viewHeight();

  for (const auto& [no, channel] : channels_) {
    ChannelState& state = stateOf(no, channel);
    const AdvVec3 direction = channelDirection(channel);
    // An interval of 100 in steps of 16 ms runs 100, 84, 68 and so on to 4 and then -12, so the
    // seventh step crosses zero. The crossing also empties the accumulator, so shots are counted
    // from that moment. An interval of zero or less skips this block.
    if (state.timer > 0) {
      state.timer -= ms;
      if (state.timer < 0) {
        state.accumulator = 0.0f;
        if (state.repeat > 0 && --state.repeat == 0) state.timer = 0;
      }
    }
    const size_t maxCount = static_cast<size_t>(std::max(channel.maxcount, 0));
    // A repeat of 0 blocks firing, and a negative one is never counted down. A negative maxcount
    // was raised to 0 above, so it also means no shots.
    if (state.repeat != 0 && state.timer <= 0 && state.bullets.size() < maxCount) {
      // Fractions of a shot carry over between steps. At 90 shots a second and steps of 0.02 s the
      // sum is 1.8, which fires one and keeps 0.8; the next step reaches 2.6, fires two and keeps
      // 0.6.
      state.accumulator += t * channel.shot_per_sec;
      // The accumulator's whole shots, counted without overflowing on absurd rates.
      const float whole = std::trunc(state.accumulator);
      const int64_t n = !(whole > 0.0f) ? 0 : whole > 1e9f ? int64_t{1000000000} : static_cast<int64_t>(whole);
      const AdvVec3 velocity = vec3Scale(direction, channel.speed * 100.0f);
      // The timer is zero or negative here, so subtracting it adds the time since it ran out: a
      // step of 0.016 s with the timer at -12 gives 0.028 s.
      const float t2 = t - static_cast<float>(state.timer) * 0.001f;
      const AdvVec3 source = world(channel.src_pos);
      for (int64_t i = 0; i < n && state.bullets.size() < maxCount && live < kMaxLiveBullets; ++i) {
        AdvShootingParticle bullet;
        bullet.velocity = velocity;
        // Shots of one step are strung out behind the muzzle instead of stacked on one point. With
        // n of 4 they lie 0, 1/4, 2/4 and 3/4 of the distance flown in t2 behind it. The loop
        // further down then moves them by this step's time like the older bullets.
        bullet.position = vec3Sub(source, vec3Scale(velocity, static_cast<float>(i) / static_cast<float>(n) * t2));
        bullet.life = 0.95f;
        if (channel.randomness > 0.0f && player_) {
          // The upper bounds keep a huge randomness from a script from throwing bullets out of
          // number range.
          const float spread = std::clamp(channel.randomness * 5.0f, 0.0f, 10000.0f);
          bullet.position.x += player_->randomRangeHalf() * spread;
          bullet.position.y += player_->randomRangeHalf() * spread;
          bullet.position.z += player_->randomRangeHalf() * spread;
          const float jitter = std::clamp(channel.randomness * 100.0f, 0.0f, 10000.0f);
          bullet.velocity.x += player_->randomRangeHalf() * jitter;
          bullet.velocity.y += player_->randomRangeHalf() * jitter;
          bullet.velocity.z += player_->randomRangeHalf() * jitter;
        }
        bullet.previous = bullet.position;
        state.bullets.push_back(bullet);
        ++live;
      }
      // The full n is taken off even when a limit ended the loop early, so shots that found no
      // room are lost and do not pile up for a later burst.
      state.accumulator -= static_cast<float>(n);
    }

    std::vector<AdvShootingParticle>& bullets = state.bullets;
    // Survivors are moved to the front in place. kept never passes i, so no unread bullet is
    // overwritten, and the order is preserved.
    size_t kept = 0;
    for (size_t i = 0; i < bullets.size(); ++i) {
      AdvShootingParticle b = bullets[i];
      b.previous = b.position;
      // Tested before the motion, so a bullet whose life runs out in this step is still drawn once
      // and ends in the next. land_y is in script coordinates: a value of 200 ends bullets at
      // world y -200 and below.
      if (b.life <= 0.0f || b.position.y <= -environment_.land_y) {
        if (channel.style == 2) burst(b, screenHeight);
        // Freed room counts at once, so channels later in the loop can use it in this same update.
        --live;
        continue;
      }
      b.life -= t;
      b.position = vec3Add(b.position, vec3Scale(b.velocity, t));
      b.velocity.y -= environment_.gravity * 0.5f * t;
      bullets[kept++] = b;
    }
    bullets.resize(kept);
  }

  // Sparks burst above are already in the list and take their first step here. Unlike bullets they
  // move first and are tested afterwards, so one that runs out is dropped without being drawn
  // again.
  size_t kept = 0;
  for (size_t i = 0; i < sparks_.size(); ++i) {
    AdvShootingParticle s = sparks_[i];
    s.previous = s.position;
    s.position = vec3Add(s.position, vec3Scale(s.velocity, t));
    s.velocity.y -= environment_.gravity * 0.5f * t;
    s.life -= t;
    if (s.life > 0.0f) sparks_[kept++] = s;
  }
  sparks_.resize(kept);
}

void AdvShooting::burst(const AdvShootingParticle& bullet, float screenHeight) {
  if (!player_) return;
  for (int i = 0; i < 2; ++i) {
    const float angle = player_->randomRangeUnit() * 360.0f * kDegreesToRadians;
    // The burst is placed where the bullet would be after the rest of its life, not where it
    // stopped: one that met the ground with 0.4 s left bursts 0.4 s of flight further on.
    AdvVec3 p = vec3Add(bullet.position, vec3Scale(bullet.velocity, bullet.life));
    const float reach = screenHeight * 3.4722223f;
    const AdvVec3 away = vec3Sub(p, kEye);
    const float distance = length(away);
    float s = 1.0f;
    // Far bursts are pulled in along the line from the eye. At a height of 720 the reach is 2500,
    // so one at distance 10000 gets s = 0.25 and lands at 2500. Its fourth root, about 0.71, then
    // slows the sparks.
    if (distance > reach) {
      s = reach / distance;
      p = vec3Add(kEye, vec3Scale(away, s));
    }
    s = std::pow(s, 0.25f);
    const float speed = (player_->randomUnit() * 2000.0f + 1000.0f) * s;
    AdvShootingParticle spark;
    spark.position = spark.previous = p;
    // Sparks fly out in the x-y plane; with no z velocity they keep their depth.
    spark.velocity = {speed * std::cos(angle), speed * std::sin(angle), 0.0f};
    spark.life = 0.125f;
    sparks_.push_back(spark);
  }
}

// ---- geometry

bool AdvShooting::hasRoom(const Pass& pass, size_t vertices) {
  // Bullets and sparks share the streak pass, so bullets at their limit leave no room for sparks.
  // The log flag is lowered again when setBegin takes a new node.
  if (pass.vertices.size() + vertices <= kMaxVertices) return true;
  if (!capReported_) {
    capReported_ = true;
    advLog(300, "AdvShooting: %u vertices fill the pass; the rest of the gunfire is not drawn", kMaxVertices);
  }
  return false;
}

void AdvShooting::buildGeometry(const AdvCamera& camera) {
  const AdvMat4 projection = gunfireProjection(camera.viewWidth(), camera.viewHeight());
  for (Pass& pass : passes_) {
    float transposed[16];
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) transposed[r * 4 + c] = projection.m[c][r];
    }
    // The projection depends only on the view size, so comparing it spares a uniform upload in
    // frames where that did not change.
    if (std::memcmp(transposed, pass.uniforms.projection, sizeof transposed) != 0) {
      std::memcpy(pass.uniforms.projection, transposed, sizeof transposed);
      pass.dirty |= kDirtyUniforms;
    }
    // The lists are emptied before any early return below, so a frame without visible gunfire
    // leaves no old quads behind.
    pass.vertices.clear();
    pass.dirty |= kDirtyVertices;
  }

  GunfireView view;
  view.rotation = mat4EulerDegrees(camera.currentRotation());
  // At a height of 720 the scale is about 2.32 and the nearest allowed corner is 90 in front of
  // the eye.
  view.scale = camera.viewHeight() / 310.0f;
  view.nearest = camera.viewHeight() * 0.125f;
  const float s = environment_.particle_scale * 3.0f;
  const float f = environment_.flare_width * 8.0f;
  const AdvVec4 streakColour = colourOf(environment_.particle_color);
  const AdvVec4 flareColour = colourOf(environment_.flare_color);
  const AdvVec3 up{0.0f, s, 0.0f};
  // The flare's half height is s * (1 + f). With a particle_scale of 2 and a flare_width of 0.5, s
  // is 6 and f is 4, so the streak reaches 6 up and down and the flare 30.
  const AdvVec3 flareUp{0.0f, f * s + s, 0.0f};
  Pass& streaks = passes_[0];
  Pass& flares = passes_[1];

  for (const auto& [no, state] : states_) {
    const auto channel = channels_.find(no);
    const AdvVec3 still = channel == channels_.end() ? AdvVec3{1.0f, 0.0f, 0.0f} : channelDirection(channel->second);
    for (const AdvShootingParticle& b : state.bullets) {
      // Tests the world z, before the camera's rotation; the negated form also drops a NaN.
      if (!(b.position.z <= -64.0f)) continue;
      const AdvVec3& c = b.position;
      const AdvVec3& q = b.previous;
      const AdvVec3 motion = vec3Sub(c, q);
      const float moved = length(motion);
      // A bullet that did not move is drawn along its channel.
      const AdvVec3 u = moved > 0.0f && std::isfinite(moved) ? vec3Scale(motion, 1.0f / moved) : still;
      // Lengthens the flare at both ends along the flight; with s of 6 and f of 4 that is 4.8 each
      // way.
      const AdvVec3 e = vec3Scale(u, 0.2f * s * f);
      // Corners 0 to 3 are the streak and 4 to 7 the flare, each in the order appendQuad expects.
      const AdvVec3 corners[8] = {
          view(vec3Add(c, up)), view(vec3Sub(c, up)), view(vec3Add(q, up)), view(vec3Sub(q, up)),
          view(vec3Add(vec3Add(c, flareUp), e)), view(vec3Add(vec3Sub(c, flareUp), e)),
          view(vec3Sub(vec3Add(q, flareUp), e)), view(vec3Sub(vec3Sub(q, flareUp), e)),
      };
      if (!view.visible(corners, 8)) continue;
      // Both passes are checked before either is written, so a bullet gets its streak and its
      // flare or neither. Returning skips the sparks as well, as they go into the same full streak
      // pass.
      if (!hasRoom(streaks, 6) || !hasRoom(flares, 6)) return;
      appendQuad(streaks.vertices, {corners[0], corners[1], corners[2], corners[3]}, streakColour);
      appendQuad(flares.vertices, {corners[4], corners[5], corners[6], corners[7]}, flareColour);
    }
  }
  for (const AdvShootingParticle& spark : sparks_) {
    if (!(spark.position.z <= -64.0f)) continue;
    const AdvVec3 corners[4] = {view(vec3Add(spark.position, up)), view(vec3Sub(spark.position, up)),
                                view(vec3Add(spark.previous, up)), view(vec3Sub(spark.previous, up))};
    if (!view.visible(corners, 4)) continue;
    if (!hasRoom(streaks, 6)) return;
    // Sparks use the streak's colour and thickness and get no flare.
    appendQuad(streaks.vertices, {corners[0], corners[1], corners[2], corners[3]}, streakColour);
  }
}

// ---- drawing

void AdvShooting::rebuild(Pass& pass) {
  zvkInstanceData* instance = advDrawInstance();
  if (!vertexShader_ && player_) vertexShader_ = AdvShader(player_->loadShader(player_->systemPath("sys/shooting"), 0));
  if (!pixelShader_ && player_) pixelShader_ = AdvShader(player_->loadShader(player_->systemPath("sys/shooting"), 4));
  zvkTextureData* white = player_ ? player_->getWhiteTexture() : nullptr;
  zvkTextureData* image = pass.image ? pass.image->getTexture(0) : nullptr;
  // Kept even when null, so that draw can tell when the image's texture has arrived and rebuild
  // then.
  pass.boundImage = image;
  pass.buffers.clear();
  pass.renderPass = makeColorRenderPass(instance, pass.target);
  pass.sampler = makeSampler(instance, 1, 2);
  pass.uniformBuffer = makeUniformBuffer("UB_AdvShooting", instance, sizeof(AdvShootingUniforms), &pass.uniforms);
  pass.descriptorSet = makeSpriteDescriptorSet(instance, pass.uniformBuffer.get(), nullptr, image ? image : white,
                                               pass.input ? pass.input : white, pass.sampler.get());
  pass.pipeline = makeSpritePipeline(instance, pass.descriptorSet.get(), pass.renderPass.get(), vertexShader_.get(),
                                     pixelShader_.get(), kAdvBlendNormal, kAdvTriangleList);
}

void AdvShooting::draw(zvkCommandBufferData* commandBuffer) {
  if (!active_) return;
  for (Pass& pass : passes_) {
    if (!pass.target) continue;
    advgpu::markerBegin(commandBuffer, "AdvShooting");
    // An image that was still loading when the pass was made is bound once it is there.
    if (pass.image && pass.image->getTexture(0) != pass.boundImage) pass.dirty |= kDirtyRebuild;
    if (pass.dirty & kDirtyRebuild) {
      rebuild(pass);
      // rebuild dropped the vertex buffers, so the vertices have to be uploaded again even if they
      // did not change.
      pass.dirty = (pass.dirty & ~kDirtyRebuild) | kDirtyVertices;
    }
    if ((pass.dirty & kDirtyUniforms) && pass.uniformBuffer) {
      advgpu::updateBuffer(commandBuffer, pass.uniformBuffer.get(), sizeof(AdvShootingUniforms), &pass.uniforms);
    }
    pass.dirty &= ~kDirtyUniforms;
    const size_t count = pass.vertices.size();
    // Rounds up: 3996 vertices need three blocks of 1638, 1638 and 720, and an empty pass needs
    // none.
    const size_t used = (count + kBlockVertices - 1) / kBlockVertices;
    if (pass.dirty & kDirtyVertices) {
      for (size_t block = 0; block < used; ++block) {
        const AdvVertex* data = pass.vertices.data() + block * kBlockVertices;
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(kBlockVertices, count - block * kBlockVertices));
        // Blocks are visited in order, so a missing one is the next to append and lands at its own
        // index. Buffers are made at full block size and kept, so a later frame with more vertices
        // can refill them.
        if (block >= pass.buffers.size()) {
          pass.buffers.push_back(makeVertexBuffer("VB_Advshooting", advDrawInstance(), kBlockVertices, nullptr));
        }
        if (pass.buffers[block]) {
          advgpu::updateBuffer(commandBuffer, pass.buffers[block].get(), n * uint32_t{sizeof(AdvVertex)}, data);
        }
      }
      pass.dirty &= ~kDirtyVertices;
    }
    const zvkTextureDesc* desc = zvkGetTextureDesc(pass.target);
    const uint32_t width = desc ? desc->extent.width : 0;
    const uint32_t height = desc ? desc->extent.height : 0;
    // An empty pass still begins and ends its render pass; it just records no draw calls.
    if (pass.renderPass && pass.pipeline && pass.descriptorSet) {
      advgpu::beginRenderPass(commandBuffer, pass.renderPass.get());
      advgpu::setViewport(commandBuffer, 0, 0, width, height);
      advgpu::setScissor(commandBuffer, 0, 0, width, height);
      advgpu::bindPipeline(commandBuffer, pass.pipeline.get());
      advgpu::bindDescriptorSet(commandBuffer, pass.descriptorSet.get());
      for (size_t block = 0; block < used && block < pass.buffers.size(); ++block) {
        // A block whose buffer could not be made is left out, and the others are still drawn.
        if (!pass.buffers[block]) continue;
        advgpu::bindVertexBuffer(commandBuffer, pass.buffers[block].get());
        advgpu::draw(commandBuffer,
                     static_cast<uint32_t>(std::min<size_t>(kBlockVertices, count - block * kBlockVertices)));
      }
      advgpu::endRenderPass(commandBuffer);
    }
    advgpu::markerEnd(commandBuffer);
  }
}

}  // namespace brisk::game
