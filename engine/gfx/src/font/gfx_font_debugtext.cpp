/*
 * Prints text over a render target with the debug font. Printing records each line as a command of
 * 16-bit entries, with UTF-8 first converted to Shift-JIS; flushing turns the recorded commands
 * into glyph records, uploads them and draws them in a render pass of its own. With a geometry
 * shader each glyph is one point, without one it is a record in a structured buffer, and that
 * choice holds from initialize to the draw. The scale functions relate output pixels to the grid
 * in which text is placed.
 */
#include <algorithm>
#include <cstring>
#include <numeric>

#include "zu/foundation/log.h"
#include "zu/foundation/textencoder.h"
#include "zu/gfx/debugtext.h"
#include "zu/pack/packformat.h"

#include "engine/zvk/src/zvk_debugfont.h"

namespace {

constexpr uint16_t kFallbackCode = 0xA181;   // the black square
constexpr uint32_t kUploadChunk = 0x10000;    // the most one recorded buffer update carries

}  // namespace

// ---- Scale -------------------------------------------------------------------------------------

uint64_t zuDebugTextScale::packed() const {
  // Bits 0 to 39 hold the signed numerator and bits 40 to 63 the denominator, which therefore must
  // fit 24 bits: 3/4 packs to 0x0000040000000003.
  return (uint64_t(numerator) & ((uint64_t(1) << 40) - 1)) | (uint64_t(denominator) << 40);
}

zuDebugTextScale zuDebugTextScale::unpack(uint64_t packed) {
  zuDebugTextScale s;
  // The left shift moves bit 39 into the sign bit, so the shift back restores a negative
  // numerator.
  s.numerator = int64_t(packed << 24) >> 24;
  s.denominator = uint32_t(packed >> 40);
  return s;
}

// An output of 1280 x 720 for a virtual 1920 x 1080 reduces 720/1080 to 2/3. The grid is 854 x 480
// and its longer side rounds up to 864; glyphs of 24 then give (864 - 20) / 24 = 35 columns and
// 460 / 24 = 19 rows.
zuDebugTextLayout zuComputeDebugTextLayout(uint32_t outputWidth, uint32_t outputHeight, uint32_t virtualWidth,
                                           uint32_t virtualHeight, int32_t glyphSize) {
  const uint64_t ow = std::max(outputWidth, 1u), oh = std::max(outputHeight, 1u);
  const uint64_t vw = std::max(virtualWidth, 1u), vh = std::max(virtualHeight, 1u);
  uint64_t num = std::min(ow, oh), den = std::min(vw, vh);
  const uint64_t g = std::gcd(num, den);
  num /= g;
  den /= g;
  // An output larger than the virtual size would give a scale above 1 and a grid finer than the
  // output; the scale is held to 1 instead.
  if (num > den) num = den = 1;
  // The text renderer maps pixel p to p / (scale x size) of the screen, so the text grid spans the
  // output times the scale; its longer side is rounded up to whole 16-pixel cells.
  uint64_t w = (ow * num + den - 1) / den, h = (oh * num + den - 1) / den;
  uint64_t& longer = w >= h ? w : h;
  longer = (longer + 15) / 16 * 16;
  zuDebugTextLayout layout{};
  layout.scale = zuDebugTextScale{int64_t(num), uint32_t(den)}.packed();
  layout.width = uint32_t(w);
  layout.height = uint32_t(h);
  if (glyphSize > 0) {
    // The 20 covers the 10 that zuDebugTextLinePosition leaves before the first column, and as
    // much after the last.
    layout.columns = w > 20 ? int32_t((w - 20) / uint64_t(glyphSize)) : 0;
    layout.rows = h > 20 ? int32_t((h - 20) / uint64_t(glyphSize)) : 0;
  }
  return layout;
}

zuDebugTextPosition zuDebugTextLinePosition(int32_t row, int32_t rows, int32_t columns, int32_t glyphSize,
                                            size_t length, bool centred) {
  // Negative rows count from the bottom: -1 of 19 rows is row 18.
  if (row < 0) row += rows;
  uint16_t x = 10;
  const uint64_t cells = uint64_t(2 * int64_t(std::max(columns, 0)));
  // The grid's cells are half a glyph wide, as single-byte characters are: the free cells' width is
  // (cells - length) x glyphSize / 2, and half of it goes to the left.
  if (centred && length <= cells) x = uint16_t(10 + ((cells - length) * uint64_t(glyphSize)) / 4);
  const uint16_t y = uint16_t(10 + glyphSize * row);
  return {int16_t(x), int16_t(y)};
}

// ---- Text --------------------------------------------------------------------------------------

zuDebugText::~zuDebugText() { terminate(); }

bool zuDebugText::initialize(zuDevice* device, zuRenderPass* renderPass, zuDebugFontDataAccessor* accessor,
                             zuShader* vertexShader, zuShader* geometryShader, zuShader* pixelShader) {
  terminate();
  accessor_ = accessor;
  vertexShader_ = vertexShader;
  geometryShader_ = geometryShader;
  pixelShader_ = pixelShader;
  used_ = 0;
  commands_.assign(kCommandEntries, 0);
  if (!device || !accessor) return false;

  if (geometryShader) {
    // The offsets 0, 8, 16 and 20 follow each other without gaps and have to match PointGlyph,
    // which buildGlyphs fills.
    const zuVertexElement elements[4] = {{"LOCATION", 0, zvkFormat::R16G16B16A16_FLOAT, 0, 0, 0, 0},
                                         {"LOCATION", 1, zvkFormat::R16G16B16A16_FLOAT, 0, 8, 0, 0},
                                         {"LOCATION", 2, zvkFormat::R8G8B8A8_UNORM, 0, 16, 0, 0},
                                         {"LOCATION", 3, zvkFormat::R8G8B8A8_UNORM, 0, 20, 0, 0}};
    format_.reset(device->createVertexFormat(elements, 4));
    glyphBuffer_ =
        zuGrab<zuBuffer>(device->createVertexBuffer(sizeof(PointGlyph), kCapacity, zvkBufferMemory::GPU, nullptr));
    points_.assign(kCapacity, PointGlyph{});
  } else {
    const zvkBufferDesc desc{zvkBUFFER_DESC_CODE, sizeof(BufferGlyph), kCapacity, zvkBufferUsage::STRUCTURED_BIT,
                             zvkBufferMemory::GPU};
    glyphBuffer_ = zuGrab<zuBuffer>(device->createBuffer(desc, nullptr, "zuDebugText.vertices_g"));
    records_.assign(kCapacity, BufferGlyph{});
  }

  // Has to come before the constant buffer is made, because it computes screen_, the buffer's
  // initial contents. That is also why the dirty flag it sets is cleared again.
  setScale(device, zuDebugTextScale{}.packed());
  const zuBufferInitData screen{screen_};
  constants_ = device->createConstantBuffer(sizeof(screen_), &screen, "zuDebugText.screen");
  screenDirty_ = false;

  zuDepthStencilDesc depth{};
  depth.depthFunc = uint32_t(zvkCompareOp::ALWAYS);
  depthStencil_.reset(device->createDepthStencilState(depth));
  zuRasterizerDesc raster{};
  raster.fillMode = 1;
  raster.cullMode = uint32_t(zvkCullMode::NONE);
  raster.frontCounterClockwise = true;
  raster.depthClipEnable = true;
  rasterizer_.reset(device->createRasterizerState(raster));
  // Colour: source alpha over the target; alpha: the source's.
  zuBlendDesc blend{};
  blend.renderTarget[0] = {true, 4, 5, uint32_t(zvkBlendOp::ADD), 1, 0, uint32_t(zvkBlendOp::ADD), 0xF};
  blend_.reset(device->createBlendState(blend));
  sampler_.reset(device->createSampler(
      {zvkSAMPLER_DESC_CODE, zvkFilter::LINEAR, zvkAddressMode::CLAMP_TO_EDGE, zvkCompareOp::NEVER}));

  // Returning false here leaves pipeline_ null; flush then drops the recorded text without
  // drawing.
  if (!renderPass || !vertexShader || !pixelShader || !accessor->getTexture() || !glyphBuffer_ ||
      !glyphBuffer_->getZvkBuffer() || !constants_)
    return false;
  zuPipelineCreateInfo info;
  info.setRenderPass(renderPass);
  info.setDepthStencilState(depthStencil_.get(), 0);
  info.setRasterizerState(rasterizer_.get());
  info.setBlendState(blend_.get());
  info.setVertexShader(vertexShader);
  info.setPixelShader(pixelShader);
  if (geometryShader) {
    info.setGeometryShader(geometryShader);
    info.setVertexFormat(format_.get(), sizeof(PointGlyph));
    info.setGeometryConstantBuffer(0, constants_.get());
    info.setPrimitiveTopology(1);
  } else {
    info.setVertexConstantBuffer(0, constants_.get(), false, 0);
    info.setVertexTexture(1, glyphBuffer_.get(), -1);
    info.setPrimitiveTopology(4);
  }
  info.setPixelTexture(8, accessor->getTexture(), pixelShader->findSamplerSlot(8));
  info.setPixelSampler(0, sampler_.get());
  pipeline_.reset(device->createGraphicsPipeline(info));
  return bool(pipeline_);
}

void zuDebugText::terminate() {
  pipeline_.reset();
  constants_ = nullptr;
  sampler_.reset();
  blend_.reset();
  rasterizer_.reset();
  depthStencil_.reset();
  format_.reset();
  glyphBuffer_ = nullptr;
  // Swapping with an empty vector gives the memory back, which clear() need not do. With commands_
  // empty, print returns at once.
  std::vector<uint16_t>().swap(commands_);
  std::vector<PointGlyph>().swap(points_);
  std::vector<BufferGlyph>().swap(records_);
  std::vector<char>().swap(converted_);
  used_ = 0;
  lastGlyphs_ = 0;
  accessor_ = nullptr;
  vertexShader_ = geometryShader_ = pixelShader_ = nullptr;
}

// Each line becomes one command: x, y, the colour's low half, its high half, the characters, 0.
// Two lines of one character take 12 entries; the second keeps x and adds the font's advance to y.
void zuDebugText::print(int16_t x, int16_t y, uint32_t colour, const char* text) {
  if (!text || commands_.empty() || !accessor_) return;
  const char* p = text;
  if (zuTextEncoder::detectEncoding(text) == zuTextEncoder::CLASS_UTF8) {
    // The buffer only grows and is reused by later calls. If the conversion fails, p still points
    // at the original text.
    const size_t capacity = std::strlen(text) * 3 / 2 + 1;
    if (converted_.size() < capacity) converted_.resize(capacity);
    if (zuTextEncoder::encodeUTF8toSJISBuffer(converted_.data(), capacity, text)) p = converted_.data();
  }
  const int16_t lineStep = int16_t(accessor_->getAdvance());
  uint16_t* out = commands_.data();
  // A command needs its four header entries and its terminator; only its start is held against the
  // capacity, and characters that would not fit the command buffer are dropped.
  while (*p && used_ < kCapacity) {
    uint32_t n = used_;
    // Header and terminator are written without a test: a command starting at kCapacity - 1 can
    // end at kCapacity + 3, so kCommandEntries must be at least kCapacity + 4.
    out[n++] = uint16_t(x);
    out[n++] = uint16_t(y);
    out[n++] = uint16_t(colour);
    out[n++] = uint16_t(colour >> 16);
    while (*p) {
      uint32_t code = 0;
      p = zuTextEncoder::decodeSJISChar(&code, p);
      if (code == '\n') {
        y = int16_t(y + lineStep);
        break;
      }
      if (n < kCommandEntries - 1) out[n++] = uint16_t(code);
    }
    out[n++] = 0;
    used_ = n;
  }
}

// Keeps the scale as given and derives screen_, the size of one grid unit when the whole grid
// spans 2. The back buffer's size is read only here, so a new size takes effect with the next
// call.
void zuDebugText::setScale(zuDevice* device, uint64_t scale) {
  scale_ = scale;
  const zuDebugTextScale s = zuDebugTextScale::unpack(scale);
  int64_t num = s.numerator;
  int64_t den = s.denominator;
  // A zero denominator or a scale below one millionth, zero and negative ones included, becomes
  // 1/1000000, so num is positive in the divisions below.
  if (den == 0 || num * 1000000 < den) num = 1, den = 1000000;
  const int64_t g = std::gcd(num, den);
  num /= g;
  den /= g;
  uint32_t w = 1, h = 1;
  if (zuTexture* back = device ? device->getBackBufferTexture() : nullptr) {
    w = std::max(back->getWidth(), 1u);
    h = std::max(back->getHeight(), 1u);
  }
  // Scale 2/3 on a width of 1280 gives 2 * 3 / (2 * 1280) = 0.00234375 per unit.
  screen_[0] = float(2.0 * double(den) / (double(num) * w));
  screen_[1] = float(2.0 * double(den) / (double(num) * h));
  screen_[2] = screen_[3] = 0.0f;
  screenDirty_ = true;
}

uint32_t zuDebugText::buildGlyphs() {
  uint32_t count = 0;
  if (!accessor_ || used_ == 0) return 0;
  const zuDebugFontGlyph* fallback = accessor_->findGlyph(kFallbackCode);
  const float offset = accessor_->getOffset();
  const float size = float(accessor_->getCellSize());
  const float advance = float(accessor_->getAdvance());
  const uint16_t* in = commands_.data();
  const bool points = geometryShader_ != nullptr;
  for (uint32_t i = 0; i < used_ && count < kCapacity;) {
    // Read back as signed, so a position of -5, stored as 65531, is -5 again.
    const float x = float(int16_t(in[i])), y = float(int16_t(in[i + 1]));
    const uint32_t colour = uint32_t(in[i + 2]) | (uint32_t(in[i + 3]) << 16);
    float pen = x;
    for (i += 4; i < used_ && in[i] != 0; ++i) {
      const uint16_t code = in[i];
      const zuDebugFontGlyph* glyph = accessor_->findGlyph(code);
      // If the font lacks the fallback too, nothing is drawn but the pen still moves on.
      if (!glyph) glyph = fallback;
      if (glyph) {
        const uint32_t channel = zuDebugFontDataAccessor::channelOf(*glyph);
        if (points) {
          PointGlyph& g = points_[count];
          g.cell[0] = zuFloatToHalf(pen + offset);
          g.cell[1] = zuFloatToHalf(y + offset);
          g.cell[2] = zuFloatToHalf(size);
          g.cell[3] = 0;
          g.uv[0] = zuFloatToHalf(glyph->u0);
          g.uv[1] = zuFloatToHalf(glyph->v0);
          g.uv[2] = zuFloatToHalf(glyph->u1);
          g.uv[3] = zuFloatToHalf(glyph->v1);
          for (uint32_t k = 0; k < 4; ++k) {
            g.mask[k] = k == channel ? 255 : 0;
            // The lowest byte goes first: 0x80FF4020 gives 0x20, 0x40, 0xFF, 0x80. The other
            // branch stores the same bytes as floats from 0 to 1.
            g.color[k] = uint8_t(colour >> (8 * k));
          }
        } else {
          BufferGlyph& g = records_[count];
          g.cell[0] = pen + offset;
          g.cell[1] = y + offset;
          g.cell[2] = size;
          g.cell[3] = 0.0f;
          g.uv[0] = glyph->u0;
          g.uv[1] = glyph->v0;
          g.uv[2] = glyph->u1;
          g.uv[3] = glyph->v1;
          for (uint32_t k = 0; k < 4; ++k) {
            g.mask[k] = k == channel ? 1.0f : 0.0f;
            g.color[k] = float((colour >> (8 * k)) & 0xFF) / 255.0f;
          }
        }
        if (++count == kCapacity) {
          zuLogDebug("<zuDebugText::flush()> 表示に必要なバッファが不足しているため省略");
          break;
        }
      }
      // Codes below 256 are half as wide: an advance of 24 moves the pen by 12.
      pen += code >= 256 ? advance : advance / 2;
    }
    ++i;   // the command's terminator
  }
  return count;
}

void zuDebugText::flush(zuDevice* device, zuFramebuffer* target) {
  const uint32_t count = buildGlyphs();
  // Emptied before the tests below, so text that cannot be drawn is dropped and does not pile up
  // for the next flush.
  used_ = 0;
  lastGlyphs_ = 0;
  if (count == 0 || !device || !target || !pipeline_) return;
  zuContext* context = device->getBackBufferContext();
  if (!context || !context->work(context->currentIndex()).recording) return;

  // Only the records written go up, in pieces a recorded update can carry.
  const uint8_t* data = glyphBuffer_ ? reinterpret_cast<const uint8_t*>(
                                           geometryShader_ ? static_cast<const void*>(points_.data())
                                                           : static_cast<const void*>(records_.data()))
                                     : nullptr;
  const uint32_t bytes = count * uint32_t(geometryShader_ ? sizeof(PointGlyph) : sizeof(BufferGlyph));
  // A total of 72000 bytes goes up as 65536 and then 6464. The updates are recorded ahead of the
  // render pass, so the draw reads this text.
  for (uint32_t offset = 0; offset < bytes; offset += kUploadChunk)
    context->updateBuffer(glyphBuffer_.get(), offset, std::min(kUploadChunk, bytes - offset), data + offset);
  if (screenDirty_) {
    context->updateBuffer(constants_.get(), 0, sizeof(screen_), screen_);
    screenDirty_ = false;
  }

  context->beginRenderPass(target->renderPass(), 0, nullptr, false);
  zuRenderTargetGroup* group = target->renderTargetGroup();
  if (zuTexture* colour = group ? group->colorAttachment(0) : nullptr) {
    const uint32_t w = colour->getWidth(), h = colour->getHeight();
    context->setViewport({0, 0, w, h, 0.0f, 1.0f});
    const zvkRect2D scissor{0, 0, w, h};
    context->setScissors(1, &scissor);
  }
  context->bindPipeline(pipeline_.get());
  if (geometryShader_) {
    context->bindVertexBuffer(0, glyphBuffer_.get(), 0);
    context->draw(count, 0);
  } else {
    // No vertex buffer is bound on this path; a glyph is 12 vertices, so 3 glyphs draw 36.
    context->draw(count * 12, 0);
  }
  context->endRenderPass();
  lastGlyphs_ = count;
}
