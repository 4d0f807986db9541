/*
 * Loads a light profile, a table of radiance over horizontal and vertical angles, from a packed
 * file and turns it into a square float texture. The file's bytes go from load to loadImage, which
 * refuses a table whose lists are shorter than its counts; bake then samples the table once per
 * texel, and createIESTexture runs the whole chain. Sampling relies on radiance_ being either
 * empty or complete, with one row per horizontal angle and one column per vertical angle.
 */
#include "zu/gfx/ies.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "zu/foundation/log.h"
#include "zu/fs/fileprovider.h"
#include "zu/fs/path.h"
#include "zu/gfx/device.h"
#include "zu/pack/packformat.h"
#include "zu/pack/packvar.h"

namespace {

const zuKey kVerticalAngleCount("verticalAngleCount");
const zuKey kHorizontalAngleCount("horizontalAngleCount");
const zuKey kType("type");
const zuKey kMaxVerticalAngle("maxVerticalAngle");
const zuKey kMaxRadiance("maxRadiance");
const zuKey kVerticalAngleMap("verticalAngleMap");
const zuKey kHorizontalAngleMap("horizontalAngleMap");
const zuKey kRadianceMap("radianceMap");

// The first `count` numbers of a list; false unless the list holds at least that many.
bool readList(const zuPackVar& list, int32_t count, std::vector<float>& out) {
  if (!(list.isList() || list.isArray()) || list.size() < count) return false;
  out.assign(size_t(count), 0.0f);
  return list.copyTo(out.data(), 0, count) == count;
}

// The finite test comes first because NaN has no order, and is_sorted would give no meaningful
// answer with one in the list.
bool ascending(const std::vector<float>& angles) {
  return std::all_of(angles.begin(), angles.end(), [](float a) { return std::isfinite(a); }) &&
         std::is_sorted(angles.begin(), angles.end());
}

// The interval of x among the angles: the first i with angles[i] <= x and either i last or
// x < angles[i + 1]; 0 when none qualifies. In ascending angles (every profile converted from a
// photometric file) that is the last angle not above x, found by halving; other lists are walked.
size_t interval(const std::vector<float>& angles, bool ascending, float x) {
  if (ascending) {
    if (!(x >= angles.front())) return 0;   // below the first angle, or NaN
    // upper_bound finds the first angle above x, and the one before it starts the interval: in 0,
    // 45, 90 an x of 50 gives 2 - 1 = 1. The test above ensures that at least one angle is not
    // above x, so the subtraction cannot wrap.
    return size_t(std::upper_bound(angles.begin(), angles.end(), x) - angles.begin()) - 1;
  }
  for (size_t i = 0; i < angles.size(); ++i) {
    if (angles[i] <= x && (i + 1 == angles.size() || x < angles[i + 1])) return i;
  }
  return 0;
}

}  // namespace

bool zuIES::load(const char* path) {
  char zpk[zuPath::kCapacity];
  zuPath::absolute(zpk, path, sizeof zpk);
  zuPath::concat(zpk, zpk, ".zpk", sizeof zpk);
  zuMemoryBuffer::Handle file;
  zuFileProvider::open(file, zpk, 0, 16);
  if (!file || file->size() == 0) {
    zuLogError("zuIES::file read error. %s", zpk);
    return false;
  }
  return loadImage(file->data(), file->size(), zpk);
}

bool zuIES::loadImage(const void* data, size_t size, const char* path) {
  const zuPackVar root = zuPackHasFileHeader(data, size) ? zuPackVar::fromBytes(data, size) : zuPackVar();
  if (!root.isok() || !root.validate() || !root.isDict()) {
    zuLogError("zuIES::.ies.zpk break file.");
    return false;
  }
  zuPackDictIndex index(root);
  const int64_t vertical = index.find(kVerticalAngleCount).toInt(0);
  const int64_t horizontal = index.find(kHorizontalAngleCount).toInt(0);
  type_ = int32_t(index.find(kType).toInt(0));
  maxVerticalAngle_ = index.find(kMaxVerticalAngle).toFloat(0);
  maxRadiance_ = index.find(kMaxRadiance).toFloat(0);
  // The arrays are sized by the counts: a list shorter than its count, or no count at all, would be
  // read past its end when sampled, so such a profile is refused.
  bool whole = vertical > 0 && horizontal > 0 && vertical <= INT32_MAX && horizontal <= INT32_MAX;
  if (whole) {
    // Narrowed only after the range test, so a count beyond 32 bits is refused rather than cut
    // down to a wrong one.
    verticalCount_ = int32_t(vertical);
    horizontalCount_ = int32_t(horizontal);
    whole = readList(index.find(kVerticalAngleMap), verticalCount_, verticalAngles_) &&
            readList(index.find(kHorizontalAngleMap), horizontalCount_, horizontalAngles_);
  }
  const zuPackVar rows = index.find(kRadianceMap);
  if (whole) whole = rows.isList() && rows.size() >= horizontalCount_;
  if (whole) {
    zuPackListIndex rowIndex(rows);
    radiance_.resize(size_t(horizontalCount_));
    for (int32_t i = 0; i < horizontalCount_ && whole; ++i) whole = readList(rowIndex.at(i), verticalCount_, radiance_[i]);
  }
  if (whole) {
    horizontalAscending_ = ascending(horizontalAngles_);
    verticalAscending_ = ascending(verticalAngles_);
  }
  // An empty radiance_ is what makes sample return 0, so a refused profile must not keep the rows
  // read so far.
  if (!whole) {
    zuLogError("zuIES::angle counts and lists disagree. %s", path ? path : "");
    verticalAngles_.clear();
    horizontalAngles_.clear();
    radiance_.clear();
    verticalCount_ = horizontalCount_ = 0;
    return false;
  }
  return true;
}

float zuIES::sample(float a, float b) const {
  if (radiance_.empty()) return 0.0f;
  float x, y;
  if (type_ == 1) {
    x = a;
    y = b;
  } else if (type_ == 2) {
    x = b + 90.0f;
    if (x > 360.0f) x -= 360.0f;
    y = a;
  } else {
    x = b;
    y = a;
  }
  const float lastH = horizontalAngles_.back(), lastV = verticalAngles_.back();
  if (x > 180.0f && lastH <= 180.0f) x = 360.0f - x;
  // Folds an angle outside the table back into it by symmetry. With x = 30, y = 270 and a table
  // ending at 90 horizontally and 180 vertically, y becomes 90 and x becomes 150, which the next
  // fold turns into 30. That fold has to come last because this one changes x.
  if (y > 180.0f && lastV <= 180.0f) {
    y = 360.0f - y;
    x = 180.0f - x;
  }
  if (x > 90.0f && lastH <= 90.0f) x = 180.0f - x;

  const size_t i = interval(horizontalAngles_, horizontalAscending_, x);
  const size_t j = interval(verticalAngles_, verticalAscending_, y);
  const size_t lastI = horizontalAngles_.size() - 1, lastJ = verticalAngles_.size() - 1;
  if ((x == horizontalAngles_[i] && y == verticalAngles_[j]) || (i == lastI && j == lastJ))
    return radiance_[i][j] * maxRadiance_;
  // Past the last angle both neighbours are the same entry, so the difference is 0, the weight is
  // 0 and the last value holds. The same path serves a table with a single horizontal angle, which
  // then gives one value all round.
  const size_t i2 = i == lastI ? i : i + 1, j2 = j == lastJ ? j : j + 1;
  const float dx = horizontalAngles_[i2] - horizontalAngles_[i], dy = verticalAngles_[j2] - verticalAngles_[j];
  const float tx = dx > 0.0f ? (x - horizontalAngles_[i]) / dx : 0.0f;
  const float ty = dy > 0.0f ? (y - verticalAngles_[j]) / dy : 0.0f;
  return (((1.0f - tx) * radiance_[i][j] + tx * radiance_[i2][j]) * (1.0f - ty) +
          ((1.0f - tx) * radiance_[i][j2] + tx * radiance_[i2][j2]) * ty) *
         maxRadiance_;
}

void zuIES::bake(float* texels, uint32_t size) const {
  const float step = 1.0f / float(size);
  // Rows cover 0 to 360 degrees and columns 0 to 180, the end value excluded: with size 4 the rows
  // lie at 0, 90, 180, 270 and the columns at 0, 45, 90, 135. The caller provides size x size
  // floats.
  for (uint32_t r = 0; r < size; ++r) {
    const float a = step * 360.0f * float(r);
    for (uint32_t c = 0; c < size; ++c) texels[size_t(r) * size + c] = sample(a, step * 180.0f * float(c));
  }
}

// A profile that cannot be loaded, or a size of 0, gives a 1 x 1 texture holding 0, so the caller
// still has something to bind. The result is empty only when the device texture itself was not
// made.
zuGrab<zuTexture> createIESTexture(zuDevice* device, const char* path, uint32_t size) {
  zuIES profile;
  std::vector<float> texels;
  uint32_t side = size;
  if (size > 0 && profile.load(path)) {
    texels.resize(size_t(size) * size);
    profile.bake(texels.data(), size);
  } else {
    zuLogError("<%s> load failed", path ? path : "");
    texels.assign(1, 0.0f);
    side = 1;
  }
  zuGrab<zuTexture> texture(new zuTexture);
  texture->create2DWithData(device, zvkFormat::R32_FLOAT, side, side, texels.data(), path);
  if (!texture->getZvkTexture()) return {};
  return texture;
}
