#pragma once

// The scene viewer's sky scene as the scene baker writes its sources: two OBJ models with their
// materials, textures and side files. Both are made from fixed numbers only, so every build writes
// the same files.
// - sky_craft: a low-poly craft about 4.4 units long on the z axis (nose towards -z), its centre at
//   the origin: a fuselage turned about its axis (12 sides), swept wings, a fin, two tail planes and
//   two engine nozzles (276 triangles). Material "hull" (its painted texture: pale blue-grey panels,
//   darker seams and a red band; roughness 0.35, metal 0.6) and material "engine" (dark, emitting an
//   orange glow that the side file makes bright enough to bloom).
// - sky_ground: a height field of 32 x 32 cells from x -120 to 120 and z -200 to 40, with four rings
//   of larger cells round it out to 1,600 units (3,200 triangles): almost flat around the origin, low
//   hills rising towards -z, with a grass texture tiled every 10 units (roughness 0.9, no metal).
// Each side file has the node cast and receive shadows.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/gfx/tools/cubemap_images.h"
#include "engine/gfx/tools/source_images.h"

namespace scenebake {

namespace sky {

using Vec3 = std::array<float, 3>;

inline Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline float dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline Vec3 normalised(const Vec3& v) {
  const float l = std::sqrt(dot(v, v));
  return l > 0 ? Vec3{v[0] / l, v[1] / l, v[2] / l} : Vec3{0, 1, 0};
}

// An OBJ text built triangle by triangle, each with its own face normal (a faceted look), grouped by
// material; the triangles of a part face away from the part's centre.
class FacetedObj {
public:
  void tri(const std::string& material, const Vec3& centre, Vec3 a, Vec3 b, Vec3 c, std::array<float, 2> ta,
           std::array<float, 2> tb, std::array<float, 2> tc) {
    Vec3 n = normalised(cross(sub(b, a), sub(c, a)));
    const Vec3 mid{(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, (a[2] + b[2] + c[2]) / 3};
    if (dot(n, sub(mid, centre)) < 0) {
      std::swap(b, c);
      std::swap(tb, tc);
      n = {-n[0], -n[1], -n[2]};
    }
    Block& block = blocks_[material];
    for (const auto& [p, t] : {std::pair{a, ta}, std::pair{b, tb}, std::pair{c, tc}}) {
      vertices_ += line("v", {p[0], p[1], p[2]});
      uvs_ += line("vt", {t[0], t[1]});
      normals_ += line("vn", {n[0], n[1], n[2]});
      block.corners.push_back(++count_);
    }
    ++triangles_;
  }
  // A quad a b c d (in order round its edge) as two triangles.
  void quad(const std::string& material, const Vec3& centre, const Vec3& a, const Vec3& b, const Vec3& c,
            const Vec3& d, std::array<float, 2> ta, std::array<float, 2> tb, std::array<float, 2> tc,
            std::array<float, 2> td) {
    tri(material, centre, a, b, c, ta, tb, tc);
    tri(material, centre, a, c, d, ta, tc, td);
  }
  std::string text(const std::string& stem, const std::string& object) const {
    std::string out = "# " + stem + ", written by qel_scenebake --make-sources\nmtllib " + stem + ".mtl\no " +
                      object + "\n" + vertices_ + uvs_ + normals_;
    for (const auto& [material, block] : blocks_) {
      out += "usemtl " + material + "\n";
      for (size_t i = 0; i < block.corners.size(); i += 3) {
        char face[96];
        std::snprintf(face, sizeof face, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", block.corners[i], block.corners[i],
                      block.corners[i], block.corners[i + 1], block.corners[i + 1], block.corners[i + 1],
                      block.corners[i + 2], block.corners[i + 2], block.corners[i + 2]);
        out += face;
      }
    }
    return out;
  }
  int triangles() const { return triangles_; }

private:
  struct Block {
    std::vector<int> corners;
  };
  static std::string line(const char* tag, std::initializer_list<float> values) {
    std::string out = tag;
    for (float v : values) {
      char number[32];
      std::snprintf(number, sizeof number, " %.5g", double(v));
      out += number;
    }
    return out + "\n";
  }
  std::string vertices_, uvs_, normals_;
  std::map<std::string, Block> blocks_;
  int count_ = 0;
  int triangles_ = 0;
};

constexpr float kPi = 3.14159265358979f;

// A closed tube along z through rings of (z, radius), `sides` sides; a radius of 0 is a tip.
inline void lathe(FacetedObj& obj, const std::string& material, float cx, float cy,
                  const std::vector<std::array<float, 2>>& rings, int sides, float vScale) {
  const auto at = [&](size_t ring, int side) {
    const float a = 2 * kPi * float(side) / float(sides);
    return Vec3{cx + rings[ring][1] * std::cos(a), cy + rings[ring][1] * std::sin(a), rings[ring][0]};
  };
  for (size_t r = 0; r + 1 < rings.size(); ++r) {
    // The point the faces look away from: on the axis between the rings, or for a tip as far behind
    // the other ring as the tip lies before it.
    const float z0 = rings[r][0], z1 = rings[r + 1][0];
    const float axis = rings[r][1] == 0 ? 2 * z1 - z0 : rings[r + 1][1] == 0 ? 2 * z0 - z1 : (z0 + z1) / 2;
    const Vec3 centre{cx, cy, axis};
    for (int s = 0; s < sides; ++s) {
      const float u0 = float(s) / float(sides), u1 = float(s + 1) / float(sides);
      const float v0 = rings[r][0] * vScale + 0.5f, v1 = rings[r + 1][0] * vScale + 0.5f;
      const Vec3 a = at(r, s), b = at(r, s + 1), c = at(r + 1, s + 1), d = at(r + 1, s);
      if (rings[r][1] == 0)
        obj.tri(material, centre, a, c, d, {u0, v0}, {u1, v1}, {u0, v1});
      else if (rings[r + 1][1] == 0)
        obj.tri(material, centre, a, b, c, {u0, v0}, {u1, v0}, {u1, v1});
      else
        obj.quad(material, centre, a, b, c, d, {u0, v0}, {u1, v0}, {u1, v1}, {u0, v1});
    }
  }
}

// A thin slab: the outline (x, z) at height y, `thick` deep, its corners given round the edge.
inline void slab(FacetedObj& obj, const std::string& material, const std::vector<Vec3>& outline, float thick) {
  Vec3 centre{0, 0, 0};
  for (const Vec3& p : outline)
    for (int k = 0; k < 3; ++k) centre[k] += p[k] / float(outline.size());
  const auto up = [thick](Vec3 p, float s) { return Vec3{p[0], p[1] + s * thick / 2, p[2]}; };
  const auto uv = [](const Vec3& p) { return std::array<float, 2>{p[0] * 0.2f + 0.5f, p[2] * 0.2f + 0.5f}; };
  for (float s : {1.0f, -1.0f})
    for (size_t i = 1; i + 1 < outline.size(); ++i)
      obj.tri(material, centre, up(outline[0], s), up(outline[i], s), up(outline[i + 1], s), uv(outline[0]),
              uv(outline[i]), uv(outline[i + 1]));
  for (size_t i = 0; i < outline.size(); ++i) {
    const Vec3& a = outline[i];
    const Vec3& b = outline[(i + 1) % outline.size()];
    obj.quad(material, centre, up(a, 1), up(b, 1), up(b, -1), up(a, -1), uv(a), uv(b), uv(b), uv(a));
  }
}

// The fin: like a slab, standing in the y-z plane at x = 0.
inline void fin(FacetedObj& obj, const std::string& material, const std::vector<Vec3>& outline, float thick) {
  Vec3 centre{0, 0, 0};
  for (const Vec3& p : outline)
    for (int k = 0; k < 3; ++k) centre[k] += p[k] / float(outline.size());
  const auto stand = [thick](Vec3 p, float s) { return Vec3{s * thick / 2, p[1], p[2]}; };
  const auto uv = [](const Vec3& p) { return std::array<float, 2>{p[1] * 0.2f + 0.5f, p[2] * 0.2f + 0.5f}; };
  for (float s : {1.0f, -1.0f})
    for (size_t i = 1; i + 1 < outline.size(); ++i)
      obj.tri(material, centre, stand(outline[0], s), stand(outline[i], s), stand(outline[i + 1], s),
              uv(outline[0]), uv(outline[i]), uv(outline[i + 1]));
  for (size_t i = 0; i < outline.size(); ++i) {
    const Vec3& a = outline[i];
    const Vec3& b = outline[(i + 1) % outline.size()];
    obj.quad(material, centre, stand(a, 1), stand(b, 1), stand(b, -1), stand(a, -1), uv(a), uv(b), uv(b), uv(a));
  }
}

}  // namespace sky

// The craft's OBJ text.
inline std::string skyCraftObj() {
  using namespace sky;
  FacetedObj obj;
  // The fuselage from the nose (z -2.2) to the tail (z 2), widest just behind the cockpit.
  lathe(obj, "hull", 0, 0,
        {{-2.2f, 0}, {-1.8f, 0.22f}, {-1.1f, 0.42f}, {0.1f, 0.5f}, {1.3f, 0.42f}, {1.9f, 0.3f}, {2.0f, 0}}, 12,
        0.22f);
  // Swept wings, the tail planes and the fin.
  for (float side : {1.0f, -1.0f}) {
    slab(obj, "hull", {{side * 0.4f, -0.05f, -0.6f}, {side * 2.3f, -0.05f, 0.7f}, {side * 2.3f, -0.05f, 1.1f},
                       {side * 0.4f, -0.05f, 1.0f}},
         0.08f);
    slab(obj, "hull", {{side * 0.3f, 0.05f, 1.3f}, {side * 1.0f, 0.05f, 1.75f}, {side * 1.0f, 0.05f, 1.95f},
                       {side * 0.3f, 0.05f, 1.9f}},
         0.06f);
  }
  fin(obj, "hull", {{0, 0.35f, 0.9f}, {0, 1.05f, 1.6f}, {0, 1.05f, 1.85f}, {0, 0.3f, 1.85f}}, 0.06f);
  // Two engine nozzles under the wings' roots, open at the back: the glowing disc inside each.
  for (float side : {1.0f, -1.0f}) {
    const float x = side * 0.55f, y = -0.18f;
    lathe(obj, "hull", x, y, {{1.0f, 0}, {1.1f, 0.16f}, {2.05f, 0.16f}}, 12, 0.3f);
    lathe(obj, "engine", x, y, {{2.05f, 0.16f}, {2.06f, 0}}, 12, 0.3f);
  }
  return obj.text("sky_craft", "craft");
}

// The evening sky over the scene, its image-based light: a deep blue zenith, a warm orange horizon
// (the distance fog of the scene's preset has its colour, so the far ground fades into it) and a
// dark ground below.
constexpr SkyPalette kEveningSky{{0.10f, 0.16f, 0.40f}, {1.00f, 0.52f, 0.28f}, {0.10f, 0.08f, 0.07f}};

// The sizes of the two textures. The ground's is tiled every kSkyGroundTile units: from the scene's
// camera (eye 4.5 above the ground, 40 degrees of view at 1280 x 720) the nearest ground, at the
// frame's bottom edge about 10 units ahead, takes about 0.0101 units a pixel across and 0.023 down,
// so that a texel of 10 / 512 = 0.0195 units covers at most 2 x 1 pixels. The craft's paint of 256
// texels round the fuselage and along it gives about 1.6 pixels a texel at the craft's distance.
constexpr uint32_t kSkyCraftTextureSize = 256;
constexpr uint32_t kSkyGroundTextureSize = 512;
constexpr float kSkyGroundTile = 10;

// The ground's height at (x, z): a gentle ripple near the origin, hills growing beyond 30 units
// towards -z up to their full height at 200 and staying so beyond.
inline float skyGroundHeight(float x, float z) {
  const float far = std::min(1.0f, std::max(0.0f, -z - 30.0f) / 170.0f);
  const float hills = 22.0f * std::pow(far, 1.3f) * (0.55f + 0.45f * std::sin(x * 0.045f + 1.2f) * std::cos(z * 0.03f));
  const float ripple = 0.25f * std::sin(x * 0.23f) * std::cos(z * 0.19f);
  return hills + ripple - 0.2f;
}

// The lines of the ground's grid along one axis: 32 cells of equal size from `from` to `to` (within
// 350 units of the origin), and beyond each end four cells growing out to 1,600 units, past the camera's far plane
// wherever the camera turns, so that the ground reaches the horizon.
inline std::vector<float> skyGroundLines(float from, float to) {
  std::vector<float> lines;
  for (const float out : {1600.0f, 1000.0f, 600.0f, 350.0f}) lines.push_back(-out);
  for (int i = 0; i <= 32; ++i) lines.push_back(from + (to - from) * float(i) / 32);
  for (const float out : {350.0f, 600.0f, 1000.0f, 1600.0f}) lines.push_back(out);
  return lines;
}

// The ground's OBJ text: shared vertices with normals from the height field's slopes.
inline std::string skyGroundObj() {
  const std::vector<float> xs = skyGroundLines(-120, 120), zs = skyGroundLines(-200, 40);
  std::string out = "# sky_ground, written by qel_scenebake --make-sources\nmtllib sky_ground.mtl\no ground\n";
  std::string uvs, normals, faces = "usemtl grass\n";
  char line[128];
  for (const float z : zs)
    for (const float x : xs) {
      std::snprintf(line, sizeof line, "v %.5g %.5g %.5g\n", double(x), double(skyGroundHeight(x, z)), double(z));
      out += line;
      std::snprintf(line, sizeof line, "vt %.5g %.5g\n", double(x / kSkyGroundTile), double(-z / kSkyGroundTile));
      uvs += line;
      const float e = 0.5f;
      const float dx = (skyGroundHeight(x + e, z) - skyGroundHeight(x - e, z)) / (2 * e);
      const float dz = (skyGroundHeight(x, z + e) - skyGroundHeight(x, z - e)) / (2 * e);
      const sky::Vec3 n = sky::normalised({-dx, 1, -dz});
      std::snprintf(line, sizeof line, "vn %.5g %.5g %.5g\n", double(n[0]), double(n[1]), double(n[2]));
      normals += line;
    }
  // Counter-clockwise seen from above.
  const int columns = int(xs.size());
  for (int j = 0; j + 1 < int(zs.size()); ++j)
    for (int i = 0; i + 1 < columns; ++i) {
      const int a = j * columns + i + 1, b = a + 1, c = a + columns, d = c + 1;
      for (const std::array<int, 3>& t : {std::array<int, 3>{a, c, b}, std::array<int, 3>{b, c, d}}) {
        std::snprintf(line, sizeof line, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", t[0], t[0], t[0], t[1], t[1], t[1], t[2],
                      t[2], t[2]);
        faces += line;
      }
    }
  return out + uvs + normals + faces;
}

inline std::string skyCraftMtl() {
  return "newmtl hull\nKd 1 1 1\nmap_Kd sky_craft.png\nPr 0.35\nPm 0.6\n"
         "newmtl engine\nKd 0.08 0.08 0.08\nKe 1 0.55 0.2\nPr 0.3\nPm 0\n";
}
inline std::string skyGroundMtl() { return "newmtl grass\nKd 1 1 1\nmap_Kd sky_ground.png\nPr 0.9\nPm 0\n"; }

// What MTL cannot say: shadows of the node, the engine glow's intensity.
inline std::string skyCraftSide() {
  return "{\n \"nodes\": {\"craft\": {\"shadowCast\": true, \"shadowReceive\": true}},\n"
         " \"materials\": {\"engine\": {\"emissiveIntensity\": 12}}\n}\n";
}
inline std::string skyGroundSide() {
  return "{\n \"nodes\": {\"ground\": {\"shadowCast\": true, \"shadowReceive\": true}}\n}\n";
}

// The craft's paint: pale blue-grey panels with darker seams every eighth of the texture and a red
// band across the rows from 7/16 to 9/16 (round the fuselage, as its texture runs along it).
inline Image skyCraftTexture() {
  constexpr uint32_t n = kSkyCraftTextureSize, panel = n / 8, seam = n / 64;
  Image img;
  img.width = img.height = n;
  for (uint32_t y = 0; y < n; ++y)
    for (uint32_t x = 0; x < n; ++x) {
      std::array<uint8_t, 4> c{178, 190, 204, 255};
      if (x % panel < seam || y % panel < seam) c = {120, 130, 144, 255};
      if (y >= n * 7 / 16 && y < n * 9 / 16) c = {180, 40, 36, 255};
      img.rgba.insert(img.rgba.end(), c.begin(), c.end());
    }
  return img;
}

// The grass: a green of fixed noise (a small hash of the texel) with olive and brown patches in soft
// blobs, six across a tile; it repeats seamlessly.
inline Image skyGroundTexture() {
  constexpr uint32_t n = kSkyGroundTextureSize;
  Image img;
  img.width = img.height = n;
  for (uint32_t y = 0; y < n; ++y)
    for (uint32_t x = 0; x < n; ++x) {
      uint32_t h = x * 73856093u ^ y * 19349663u;
      h ^= h >> 13;
      h *= 0x5bd1e995u;
      h ^= h >> 15;
      const float noise = float(h & 255u) / 255.0f;
      const float u = 2 * sky::kPi * float(x) / float(n), v = 2 * sky::kPi * float(y) / float(n);
      const float patch = 0.5f + 0.5f * std::sin(6 * u) * std::cos(4 * v + std::sin(2 * u));
      const float r = 70 + 40 * patch + 20 * noise, g = 110 + 20 * (1 - patch) + 30 * noise, b = 45 + 15 * noise;
      img.rgba.insert(img.rgba.end(), {uint8_t(r), uint8_t(g), uint8_t(b), 255});
    }
  return img;
}

}  // namespace scenebake
