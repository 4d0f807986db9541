/*
 * Maps the layer's format numbers to block size, kind flags and OpenGL enums, and comparison
 * functions to their GL constants. Format lookups go through rowOf, which indexes a pointer table
 * built once from kRows, so a new format needs only a new row there and an index below
 * kFormatCount. A format without a row gives zero pitches or a default-constructed description
 * instead of an error. Typeless formats bound as depth are the exception to the table:
 * glTextureFormat picks their storage, and glTransferOf must then be given that storage format so
 * that uploads and read-backs match it.
 */
#include <array>

#include "platform/gpu/gl.h"

namespace platform::gpu {

namespace {

// Each value is a separate bit, so a row can combine them: T | D | S is 8 + 2 + 4 = 14. The
// combined value has to fit the uint8_t flags field, and formatLayout tests the bits one by one.
enum : uint8_t { C = 1, D = 2, S = 4, T = 8, I = 16 };   // compressed, depth, stencil, typeless, integer

// Rows are brace-initialised by position, so reordering or inserting fields here means changing
// every entry of kRows as well.
struct Row {
  // The key of the row. The lookup uses this number and not the row's place in kRows, so rows may
  // stand in any order.
  Format format;
  // Serves as both width and height of the block and is the divisor in the pitch functions, so it
  // must never be 0.
  uint8_t block;   // block edge: 1 plain, 4 compressed
  // With a block edge of 1 this is the size of one texel; for BC1 it is 8 bytes for 4x4 texels,
  // half a byte each.
  uint8_t bytes;   // per block
  uint8_t flags;
  // In order: internal format, transfer format, transfer type, then vertex component count,
  // component type and normalised flag. Compressed rows have 0 for transfer format and type, as GL
  // takes their data through the compressed upload calls. A component count of 0 marks a format
  // with no vertex-attribute form. The count is not always a number of components: B8G8R8A8_UNORM
  // holds GL_BGRA there, which GL accepts as a size only for normalised attributes.
  GlFormat gl;
};

// The one table of formats: size, kind, GL texture form and vertex-attribute form.
constexpr Row kRows[] = {
  {Format::R32G32B32A32_TYPELESS, 1, 16, T, {GL_RGBA32F, GL_RGBA, GL_FLOAT, 4, GL_FLOAT, false}},
  {Format::R32G32B32A32_FLOAT, 1, 16, 0, {GL_RGBA32F, GL_RGBA, GL_FLOAT, 4, GL_FLOAT, false}},
  {Format::R32G32B32A32_UINT, 1, 16, I, {GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT, 4, GL_UNSIGNED_INT, false}},
  {Format::R32G32B32A32_SINT, 1, 16, I, {GL_RGBA32I, GL_RGBA_INTEGER, GL_INT, 4, GL_INT, false}},
  {Format::R32G32B32_TYPELESS, 1, 12, T, {GL_RGB32F, GL_RGB, GL_FLOAT, 3, GL_FLOAT, false}},
  {Format::R32G32B32_FLOAT, 1, 12, 0, {GL_RGB32F, GL_RGB, GL_FLOAT, 3, GL_FLOAT, false}},
  {Format::R32G32B32_UINT, 1, 12, I, {GL_RGB32UI, GL_RGB_INTEGER, GL_UNSIGNED_INT, 3, GL_UNSIGNED_INT, false}},
  {Format::R32G32B32_SINT, 1, 12, I, {GL_RGB32I, GL_RGB_INTEGER, GL_INT, 3, GL_INT, false}},
  {Format::R16G16B16A16_TYPELESS, 1, 8, T, {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 4, GL_HALF_FLOAT, false}},
  {Format::R16G16B16A16_FLOAT, 1, 8, 0, {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 4, GL_HALF_FLOAT, false}},
  {Format::R16G16B16A16_UNORM, 1, 8, 0, {GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 4, GL_UNSIGNED_SHORT, true}},
  {Format::R16G16B16A16_UINT, 1, 8, I, {GL_RGBA16UI, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT, 4, GL_UNSIGNED_SHORT, false}},
  {Format::R16G16B16A16_SNORM, 1, 8, 0, {GL_RGBA16_SNORM, GL_RGBA, GL_SHORT, 4, GL_SHORT, true}},
  {Format::R16G16B16A16_SINT, 1, 8, I, {GL_RGBA16I, GL_RGBA_INTEGER, GL_SHORT, 4, GL_SHORT, false}},
  {Format::R32G32_TYPELESS, 1, 8, T, {GL_RG32F, GL_RG, GL_FLOAT, 2, GL_FLOAT, false}},
  {Format::R32G32_FLOAT, 1, 8, 0, {GL_RG32F, GL_RG, GL_FLOAT, 2, GL_FLOAT, false}},
  {Format::R32G32_UINT, 1, 8, I, {GL_RG32UI, GL_RG_INTEGER, GL_UNSIGNED_INT, 2, GL_UNSIGNED_INT, false}},
  {Format::R32G32_SINT, 1, 8, I, {GL_RG32I, GL_RG_INTEGER, GL_INT, 2, GL_INT, false}},
  {Format::R32G8X24_TYPELESS, 1, 8, T | D | S, {GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, 0, 0, false}},
  {Format::D32_FLOAT_S8X24_UINT, 1, 8, D | S, {GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, 0, 0, false}},
  {Format::R32_FLOAT_X8X24_TYPELESS, 1, 8, D | S, {GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, 0, 0, false}},
  {Format::R10G10B10A2_TYPELESS, 1, 4, T, {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, GL_UNSIGNED_INT_2_10_10_10_REV, true}},
  {Format::R10G10B10A2_UNORM, 1, 4, 0, {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, GL_UNSIGNED_INT_2_10_10_10_REV, true}},
  {Format::R10G10B10A2_UINT, 1, 4, I, {GL_RGB10_A2UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT_2_10_10_10_REV, 0, 0, false}},
  {Format::R11G11B10_FLOAT, 1, 4, 0, {GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, 0, 0, false}},
  {Format::R8G8B8A8_TYPELESS, 1, 4, T, {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, GL_UNSIGNED_BYTE, true}},
  {Format::R8G8B8A8_UNORM, 1, 4, 0, {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, GL_UNSIGNED_BYTE, true}},
  {Format::R8G8B8A8_UNORM_SRGB, 1, 4, 0, {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, 0, 0, false}},
  {Format::R8G8B8A8_UINT, 1, 4, I, {GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, 4, GL_UNSIGNED_BYTE, false}},
  {Format::R8G8B8A8_SNORM, 1, 4, 0, {GL_RGBA8_SNORM, GL_RGBA, GL_BYTE, 4, GL_BYTE, true}},
  {Format::R8G8B8A8_SINT, 1, 4, I, {GL_RGBA8I, GL_RGBA_INTEGER, GL_BYTE, 4, GL_BYTE, false}},
  {Format::R16G16_TYPELESS, 1, 4, T, {GL_RG16F, GL_RG, GL_HALF_FLOAT, 2, GL_HALF_FLOAT, false}},
  {Format::R16G16_FLOAT, 1, 4, 0, {GL_RG16F, GL_RG, GL_HALF_FLOAT, 2, GL_HALF_FLOAT, false}},
  {Format::R16G16_UNORM, 1, 4, 0, {GL_RG16, GL_RG, GL_UNSIGNED_SHORT, 2, GL_UNSIGNED_SHORT, true}},
  {Format::R16G16_UINT, 1, 4, I, {GL_RG16UI, GL_RG_INTEGER, GL_UNSIGNED_SHORT, 2, GL_UNSIGNED_SHORT, false}},
  {Format::R16G16_SNORM, 1, 4, 0, {GL_RG16_SNORM, GL_RG, GL_SHORT, 2, GL_SHORT, true}},
  {Format::R16G16_SINT, 1, 4, I, {GL_RG16I, GL_RG_INTEGER, GL_SHORT, 2, GL_SHORT, false}},
  {Format::R32_TYPELESS, 1, 4, T, {GL_R32F, GL_RED, GL_FLOAT, 1, GL_FLOAT, false}},
  {Format::D32_FLOAT, 1, 4, D, {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 0, 0, false}},
  {Format::R32_FLOAT, 1, 4, 0, {GL_R32F, GL_RED, GL_FLOAT, 1, GL_FLOAT, false}},
  {Format::R32_UINT, 1, 4, I, {GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, 1, GL_UNSIGNED_INT, false}},
  {Format::R32_SINT, 1, 4, I, {GL_R32I, GL_RED_INTEGER, GL_INT, 1, GL_INT, false}},
  {Format::R24G8_TYPELESS, 1, 4, T | D | S, {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 0, 0, false}},
  {Format::D24_UNORM_S8_UINT, 1, 4, D | S, {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 0, 0, false}},
  {Format::R24_UNORM_X8_TYPELESS, 1, 4, D | S, {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 0, 0, false}},
  {Format::R8G8_TYPELESS, 1, 2, T, {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2, GL_UNSIGNED_BYTE, true}},
  {Format::R8G8_UNORM, 1, 2, 0, {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2, GL_UNSIGNED_BYTE, true}},
  {Format::R8G8_UINT, 1, 2, I, {GL_RG8UI, GL_RG_INTEGER, GL_UNSIGNED_BYTE, 2, GL_UNSIGNED_BYTE, false}},
  {Format::R8G8_SNORM, 1, 2, 0, {GL_RG8_SNORM, GL_RG, GL_BYTE, 2, GL_BYTE, true}},
  {Format::R8G8_SINT, 1, 2, I, {GL_RG8I, GL_RG_INTEGER, GL_BYTE, 2, GL_BYTE, false}},
  {Format::R16_TYPELESS, 1, 2, T, {GL_R16F, GL_RED, GL_HALF_FLOAT, 1, GL_HALF_FLOAT, false}},
  {Format::R16_FLOAT, 1, 2, 0, {GL_R16F, GL_RED, GL_HALF_FLOAT, 1, GL_HALF_FLOAT, false}},
  {Format::D16_UNORM, 1, 2, D, {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 0, 0, false}},
  {Format::R16_UNORM, 1, 2, 0, {GL_R16, GL_RED, GL_UNSIGNED_SHORT, 1, GL_UNSIGNED_SHORT, true}},
  {Format::R16_UINT, 1, 2, I, {GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT, 1, GL_UNSIGNED_SHORT, false}},
  {Format::R16_SNORM, 1, 2, 0, {GL_R16_SNORM, GL_RED, GL_SHORT, 1, GL_SHORT, true}},
  {Format::R16_SINT, 1, 2, I, {GL_R16I, GL_RED_INTEGER, GL_SHORT, 1, GL_SHORT, false}},
  {Format::R8_TYPELESS, 1, 1, T, {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, GL_UNSIGNED_BYTE, true}},
  {Format::R8_UNORM, 1, 1, 0, {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, GL_UNSIGNED_BYTE, true}},
  {Format::R8_UINT, 1, 1, I, {GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE, 1, GL_UNSIGNED_BYTE, false}},
  {Format::R8_SNORM, 1, 1, 0, {GL_R8_SNORM, GL_RED, GL_BYTE, 1, GL_BYTE, true}},
  {Format::R8_SINT, 1, 1, I, {GL_R8I, GL_RED_INTEGER, GL_BYTE, 1, GL_BYTE, false}},
  // Alpha only: stored as red, read through the swizzle of applyFormatSwizzle.
  {Format::A8_UNORM, 1, 1, 0, {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 0, 0, false}},
  {Format::R9G9B9E5_SHAREDEXP, 1, 4, 0, {GL_RGB9_E5, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV, 0, 0, false}},
  {Format::BC1_TYPELESS, 4, 8, C | T, {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 0, 0, false}},
  {Format::BC1_UNORM, 4, 8, C, {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 0, 0, false}},
  {Format::BC1_UNORM_SRGB, 4, 8, C, {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT, 0, 0, 0, 0, false}},
  {Format::BC2_TYPELESS, 4, 16, C | T, {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 0, 0, false}},
  {Format::BC2_UNORM, 4, 16, C, {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 0, 0, false}},
  {Format::BC2_UNORM_SRGB, 4, 16, C, {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, 0, 0, 0, 0, false}},
  {Format::BC3_TYPELESS, 4, 16, C | T, {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 0, 0, false}},
  {Format::BC3_UNORM, 4, 16, C, {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 0, 0, false}},
  {Format::BC3_UNORM_SRGB, 4, 16, C, {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 0, 0, 0, 0, false}},
  {Format::BC4_TYPELESS, 4, 8, C | T, {GL_COMPRESSED_RED_RGTC1, 0, 0, 0, 0, false}},
  {Format::BC4_UNORM, 4, 8, C, {GL_COMPRESSED_RED_RGTC1, 0, 0, 0, 0, false}},
  {Format::BC4_SNORM, 4, 8, C, {GL_COMPRESSED_SIGNED_RED_RGTC1, 0, 0, 0, 0, false}},
  {Format::BC5_TYPELESS, 4, 16, C | T, {GL_COMPRESSED_RG_RGTC2, 0, 0, 0, 0, false}},
  {Format::BC5_UNORM, 4, 16, C, {GL_COMPRESSED_RG_RGTC2, 0, 0, 0, 0, false}},
  {Format::BC5_SNORM, 4, 16, C, {GL_COMPRESSED_SIGNED_RG_RGTC2, 0, 0, 0, 0, false}},
  {Format::B5G6R5_UNORM, 1, 2, 0, {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 0, 0, false}},
  {Format::B5G5R5A1_UNORM, 1, 2, 0, {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 0, 0, false}},
  // BGRA is stored as RGBA; uploads and read-backs swap the channels, so shaders see the same values.
  {Format::B8G8R8A8_UNORM, 1, 4, 0, {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, GL_BGRA, GL_UNSIGNED_BYTE, true}},
  {Format::B8G8R8X8_UNORM, 1, 4, 0, {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 0, 0, false}},
  {Format::B8G8R8A8_TYPELESS, 1, 4, T, {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 0, 0, false}},
  {Format::B8G8R8A8_UNORM_SRGB, 1, 4, 0, {GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE, 0, 0, false}},
  {Format::B8G8R8X8_TYPELESS, 1, 4, T, {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 0, 0, false}},
  {Format::B8G8R8X8_UNORM_SRGB, 1, 4, 0, {GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE, 0, 0, false}},
  {Format::BC6H_TYPELESS, 4, 16, C | T, {GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, 0, 0, 0, 0, false}},
  {Format::BC6H_UF16, 4, 16, C, {GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, 0, 0, 0, 0, false}},
  {Format::BC6H_SF16, 4, 16, C, {GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT, 0, 0, 0, 0, false}},
  {Format::BC7_TYPELESS, 4, 16, C | T, {GL_COMPRESSED_RGBA_BPTC_UNORM, 0, 0, 0, 0, false}},
  {Format::BC7_UNORM, 4, 16, C, {GL_COMPRESSED_RGBA_BPTC_UNORM, 0, 0, 0, 0, false}},
  {Format::BC7_UNORM_SRGB, 4, 16, C, {GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM, 0, 0, 0, 0, false}},
};

// Must be greater than the largest format number in kRows, because rowsByFormat writes by that
// number without a bounds check.
constexpr size_t kFormatCount = 100;

// kRows indexed by format number; null for formats the layer does not support.
const std::array<const Row*, kFormatCount>& rowsByFormat() {
  // A function-local static is initialised once, on first use, and C++ makes concurrent first
  // calls wait for it. The stored pointers stay valid because kRows has static storage.
  static const std::array<const Row*, kFormatCount> rows = [] {
    // The empty braces set all entries to null, which is how gaps in the numbering are recognised
    // later.
    std::array<const Row*, kFormatCount> r{};
    // If two rows carried the same format, the later one would silently win.
    for (const Row& row : kRows) r[static_cast<size_t>(row.format)] = &row;
    return r;
  }();
  return rows;
}

// Returns null both for numbers of 100 and above and for gaps in the table, so callers test the
// pointer before using it.
const Row* rowOf(Format format) {
  size_t i = static_cast<size_t>(format);
  return i < kFormatCount ? rowsByFormat()[i] : nullptr;
}

}  // namespace

// Block width and height both come from the single block edge, and the flag bits are unpacked in
// the order of the FormatLayout fields.
FormatLayout formatLayout(Format format) {
  const Row* r = rowOf(format);
  if (!r) return {};
  return {r->block, r->block, r->bytes, (r->flags & C) != 0, (r->flags & D) != 0, (r->flags & S) != 0,
          (r->flags & T) != 0, (r->flags & I) != 0};
}

// Bytes in one row of blocks, tightly packed with no alignment padding. The width is rounded up to
// whole blocks: BC1 at width 5 gives (5 + 3) / 4 = 2 blocks, times 8 = 16 bytes. Width 0 gives 0.
// The arithmetic is 32-bit, so the result has to fit in uint32_t.
uint32_t formatRowPitch(Format format, uint32_t width) {
  const Row* r = rowOf(format);
  if (!r) return 0;
  return (width + r->block - 1) / r->block * r->bytes;
}

// Row pitch times the number of block rows, not texel rows. BC1 at 5x5 has 16 bytes per row and (5
// + 3) / 4 = 2 block rows, so 32 bytes.
uint32_t formatSlicePitch(Format format, uint32_t width, uint32_t height) {
  const Row* r = rowOf(format);
  if (!r) return 0;
  return formatRowPitch(format, width) * ((height + r->block - 1) / r->block);
}

// The reference points to static storage in either case, so callers may keep it. Unsupported
// formats share the one default-constructed entry.
const GlFormat& glFormatOf(Format format) {
  static const GlFormat none;
  const Row* r = rowOf(format);
  return r ? r->gl : none;
}

// Typeless and B8G8R8X8 formats are rejected, even though they share their GL storage with
// accepted ones.
bool isDisplayFormat(Format format) {
  return format == Format::R8G8B8A8_UNORM || format == Format::R8G8B8A8_UNORM_SRGB ||
         format == Format::B8G8R8A8_UNORM || format == Format::B8G8R8A8_UNORM_SRGB ||
         format == Format::R10G10B10A2_UNORM || format == Format::R16G16B16A16_FLOAT;
}

// Chooses the storage format for a texture from its format and intended binding.
GLenum glTextureFormat(Format format, uint32_t bindFlags) {
  if (bindFlags & BIND_DEPTH_STENCIL) {
    // The table gives these two typeless formats float colour storage (GL_R16F and GL_R32F), which
    // GL cannot attach as a depth buffer. R24G8_TYPELESS and R32G8X24_TYPELESS need no case, since
    // their rows already name depth-stencil storage.
    switch (format) {
      case Format::R16_TYPELESS: return GL_DEPTH_COMPONENT16;
      case Format::R32_TYPELESS: return GL_DEPTH_COMPONENT32F;
      default: break;
    }
  }
  return glFormatOf(format).internalFormat;
}

// Tests the GL storage format and not the D flag, because R16_TYPELESS and R32_TYPELESS lack that
// flag yet become depth textures when bound as such.
bool isDepthInternalFormat(GLenum f) {
  return f == GL_DEPTH_COMPONENT16 || f == GL_DEPTH_COMPONENT32F || f == GL_DEPTH24_STENCIL8 ||
         f == GL_DEPTH32F_STENCIL8 || f == GL_DEPTH_COMPONENT24;
}

// The actual storage takes precedence over the format's row. R16_TYPELESS stored as
// GL_DEPTH_COMPONENT16 must transfer as GL_DEPTH_COMPONENT with GL_UNSIGNED_SHORT; its row would
// give GL_RED with GL_HALF_FLOAT, and GL rejects colour transfers on depth textures.
void glTransferOf(Format format, GLenum internalFormat, GLenum& transferFormat, GLenum& transferType) {
  switch (internalFormat) {
    case GL_DEPTH_COMPONENT16: transferFormat = GL_DEPTH_COMPONENT; transferType = GL_UNSIGNED_SHORT; return;
    case GL_DEPTH_COMPONENT32F: transferFormat = GL_DEPTH_COMPONENT; transferType = GL_FLOAT; return;
    case GL_DEPTH24_STENCIL8: transferFormat = GL_DEPTH_STENCIL; transferType = GL_UNSIGNED_INT_24_8; return;
    case GL_DEPTH32F_STENCIL8:
      transferFormat = GL_DEPTH_STENCIL;
      transferType = GL_FLOAT_32_UNSIGNED_INT_24_8_REV;
      return;
    default: break;
  }
  // Colour storage uses the row's pair, which is where the BGRA formats get their channel swap.
  // Compressed formats end up with 0 for both outputs.
  transferFormat = glFormatOf(format).format;
  transferType = glFormatOf(format).type;
}

// Has to name the same formats that applyFormatSwizzle treats specially.
bool hasReadSwizzle(Format format) { return format == Format::A8_UNORM; }

// Sets the identity mapping for other formats too, so a swizzle left from an earlier call is
// cleared. The call takes the texture name directly and leaves bindings alone, but the texture
// object must already exist. The swizzle affects sampling only, not uploads or rendering into the
// texture.
void applyFormatSwizzle(GLuint texture, Format format) {
  // Entries are the sources for red, green, blue and alpha in turn: a stored red of 0.5 is sampled
  // as (0, 0, 0, 0.5).
  static const GLint kAlphaOnly[4] = {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};
  static const GLint kIdentity[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
  glTextureParameteriv(texture, GL_TEXTURE_SWIZZLE_RGBA, format == Format::A8_UNORM ? kAlphaOnly : kIdentity);
}

// The switch has no default label, so compilers that warn about unhandled enumerators can point
// out a missing case.
GLenum glCompare(ComparisonFunc func) {
  switch (func) {
    case ComparisonFunc::NEVER: return GL_NEVER;
    case ComparisonFunc::LESS: return GL_LESS;
    case ComparisonFunc::EQUAL: return GL_EQUAL;
    case ComparisonFunc::LESS_EQUAL: return GL_LEQUAL;
    case ComparisonFunc::GREATER: return GL_GREATER;
    case ComparisonFunc::NOT_EQUAL: return GL_NOTEQUAL;
    case ComparisonFunc::GREATER_EQUAL: return GL_GEQUAL;
    case ComparisonFunc::ALWAYS: return GL_ALWAYS;
  }
  // Reached for a number outside the listed enumerators, such as one cast from raw data; the
  // comparison then passes unconditionally.
  return GL_ALWAYS;
}

}  // namespace platform::gpu
