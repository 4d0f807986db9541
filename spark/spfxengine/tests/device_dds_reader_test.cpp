/*
 * Checks the DDS reader against files built in memory and uploaded to the fixture's device. Tests
 * fill in a header, append texels and pass the file to read, which keeps the texture, view, error
 * text and byte count for the checks that follow. Good files are judged by the texture's
 * properties and, for many formats, by reading texels back; the cube test also inspects the parsed
 * layout by itself. The last test feeds in files that break a rule and looks for part of the error
 * line.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/gfx/tests/gfx_dds_util.h"
#include "platform/gpu/tests/gpu_fixture.h"
#include "spark/spfxengine/src/engine/device/dds_reader.h"

namespace {

namespace dx = SPFXEngine::DirectX11;
namespace gpu = platform::gpu;
using gfx::testing::ddsFile;
using gfx::testing::ddsFourCC;
using gfx::testing::ddsFourCCFormat;

class DeviceDdsReaderTest : public gpu::testing::GpuTest {
protected:
  // Reads the image and keeps the texture and view for the row.
  bool read(const std::vector<uint8_t>& file) {
    dx::DdsImage image;
    bool ok = dx::readDds(*device_, file.data(), file.size(), &image);
    // Drops the previous row's objects before the new pointers are stored, even when the read
    // failed, so the refusal test can expect null and not a leftover texture.
    texture_.reset();
    view_.reset();
    *texture_.out() = image.texture;
    *view_.out() = image.view;
    error_ = image.error;
    pixelBytes_ = image.pixelBytes;
    return ok;
  }
  gpu::Ref<gpu::Texture> texture_;
  gpu::Ref<gpu::ShaderResourceView> view_;
  std::string error_;
  uint32_t pixelBytes_ = 0;
};

std::vector<uint8_t> ddsReaderCountingBytes(size_t n) {
  std::vector<uint8_t> v(n);
  // Gives 3, 10, 17 and so on modulo 256. As 7 is odd, all 256 byte values occur before the run
  // repeats, so a wrong offset shows unless it is off by a multiple of 256.
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + 3);
  return v;
}

struct DdsReaderFormatRow {
  const char* name;
  gfx::testing::DdsImage header;
  gpu::Format format;
  uint32_t dataBytes;  // of a 8 x 4 image with one mip
  bool readBack;       // texels compared after the upload
};

gfx::testing::DdsImage ddsReaderHeader(gfx::testing::DdsPixelFormat format) {
  gfx::testing::DdsImage d;
  // Width and height differ so that swapped sizes show, and both are multiples of 4, giving the
  // block formats 2 x 1 whole blocks.
  d.width = 8;
  d.height = 4;
  d.format = format;
  return d;
}

gfx::testing::DdsImage ddsReaderDx10(uint32_t dxgi) {
  gfx::testing::DdsImage d = ddsReaderHeader({});
  d.dx10 = true;
  d.dxgiFormat = dxgi;
  return d;
}

TEST_F(DeviceDdsReaderTest, ReadsEachFormatIntoATextureOfThatFormat) {
  const DdsReaderFormatRow rows[] = {
      {"R16F", ddsReaderHeader(ddsFourCCFormat(111)), gpu::Format::R16_FLOAT, 8 * 4 * 2, true},
      {"RGBA16F", ddsReaderHeader(ddsFourCCFormat(113)), gpu::Format::R16G16B16A16_FLOAT, 8 * 4 * 8, true},
      {"R32F", ddsReaderHeader(ddsFourCCFormat(114)), gpu::Format::R32_FLOAT, 8 * 4 * 4, true},
      {"RGBA32F", ddsReaderHeader(ddsFourCCFormat(116)), gpu::Format::R32G32B32A32_FLOAT, 8 * 4 * 16, true},
      {"BC7", ddsReaderDx10(98), gpu::Format::BC7_UNORM, 2 * 16, false},
      {"DXT1", ddsReaderHeader(ddsFourCCFormat(ddsFourCC("DXT1"))), gpu::Format::BC1_UNORM, 2 * 8, false},
      {"DXT3", ddsReaderHeader(ddsFourCCFormat(ddsFourCC("DXT3"))), gpu::Format::BC2_UNORM, 2 * 16, false},
      {"DXT5", ddsReaderHeader(ddsFourCCFormat(ddsFourCC("DXT5"))), gpu::Format::BC3_UNORM, 2 * 16, false},
      {"A8", ddsReaderHeader(gfx::testing::kDdsA8), gpu::Format::A8_UNORM, 8 * 4, true},
      {"R8", ddsReaderHeader(gfx::testing::kDdsL8), gpu::Format::R8_UNORM, 8 * 4, true},
      {"BGRA", ddsReaderHeader(gfx::testing::kDdsA8R8G8B8), gpu::Format::B8G8R8A8_UNORM, 8 * 4 * 4, true},
      {"RGBA", ddsReaderHeader(gfx::testing::kDdsA8B8G8R8), gpu::Format::R8G8B8A8_UNORM, 8 * 4 * 4, true},
  };
  for (const DdsReaderFormatRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Float texels that are finite whatever the bytes: small halves and floats.
    std::vector<uint8_t> texels = ddsReaderCountingBytes(row.dataBytes);
    // Halves are little-endian, so the odd byte is the high one: 0x3C there gives 0x3C00 to
    // 0x3CFF, values from 1 to just under 1.25. For the 32-bit floats below, a top byte of 0x3F
    // gives 0.5 to just under 2.
    if (row.format == gpu::Format::R16_FLOAT || row.format == gpu::Format::R16G16B16A16_FLOAT)
      for (size_t i = 1; i < texels.size(); i += 2) texels[i] = 0x3C;
    if (row.format == gpu::Format::R32_FLOAT || row.format == gpu::Format::R32G32B32A32_FLOAT)
      for (size_t i = 3; i < texels.size(); i += 4) texels[i] = 0x3F;
    // An assert, not an expect, because the lines after it dereference the texture and the view.
    ASSERT_TRUE(read(ddsFile(row.header, texels))) << error_;
    EXPECT_EQ(texture_->format(), row.format);
    EXPECT_EQ(texture_->width(), 8u);
    EXPECT_EQ(texture_->height(), 4u);
    EXPECT_EQ(texture_->mipLevels(), 1u);
    EXPECT_FALSE(texture_->is3D());
    EXPECT_EQ(view_->desc().viewDimension, gpu::SrvDimension::TEXTURE2D);
    EXPECT_EQ(pixelBytes_, row.dataBytes);
    if (row.readBack) {
      EXPECT_EQ(readBack(texture_.get()), texels);
    }
  }
}

TEST_F(DeviceDdsReaderTest, ReadsEveryMipOfATextureAndEveryFaceOfACubeMap) {
  // 16 x 8 with five mips: 16x8, 8x4, 4x2, 2x1, 1x1 of one byte each.
  gfx::testing::DdsImage mips = ddsReaderHeader(gfx::testing::kDdsL8);
  mips.width = 16;
  mips.height = 8;
  mips.mips = 5;
  std::vector<uint8_t> texels = ddsReaderCountingBytes(128 + 32 + 8 + 2 + 1);
  ASSERT_TRUE(read(ddsFile(mips, texels))) << error_;
  EXPECT_EQ(texture_->mipLevels(), 5u);
  std::vector<uint8_t> mip3 = readBack(texture_.get(), 3);
  // Mip 3 starts after 128 + 32 + 8 = 168 bytes and is 2 x 1, hence bytes 168 and 169.
  EXPECT_EQ(mip3, std::vector<uint8_t>(texels.begin() + 168, texels.begin() + 170));

  // A cube of 10 mips: 60 subresources, face after face.
  gfx::testing::DdsImage cube = ddsReaderHeader(gfx::testing::kDdsL8);
  cube.width = cube.height = 512;
  cube.mips = 10;
  cube.caps2 = 0xFE00;
  uint32_t faceBytes = 0;
  // The ten mips add up to 349525 bytes a face, 2097150 for all six.
  for (uint32_t m = 0; m < 10; ++m) faceBytes += (512u >> m) * (512u >> m);
  std::vector<uint8_t> faces(size_t(faceBytes) * 6);
  // A face holds one value throughout, 10 for the first up to 15 for the last, so mixed-up faces
  // show as a wrong value.
  for (uint32_t f = 0; f < 6; ++f) std::memset(faces.data() + size_t(f) * faceBytes, int(10 + f), faceBytes);
  dx::DdsLayout layout;
  std::string error;
  std::vector<uint8_t> file = ddsFile(cube, faces);
  ASSERT_TRUE(dx::parseDdsLayout(file.data(), file.size(), &layout, &error)) << error;
  EXPECT_EQ(layout.subresourceCount, 60u);
  // Subresource 59 is face 5, mip 9, a single byte. Its offset counts from the file's start, so
  // one more must be the file's end: 128 + 2097150 = 2097278.
  EXPECT_EQ(layout.subresources[59].offset + 1, file.size());
  ASSERT_TRUE(read(file)) << error_;
  EXPECT_EQ(texture_->arraySize(), 6u);
  EXPECT_EQ(texture_->mipLevels(), 10u);
  EXPECT_EQ(texture_->subresourceCount(), 60u);
  EXPECT_EQ(view_->desc().viewDimension, gpu::SrvDimension::TEXTURECUBE);
  // Face 4, mip 9 (1 x 1) holds the fifth face's bytes.
  EXPECT_EQ(readBack(texture_.get(), 4 * 10 + 9), std::vector<uint8_t>(1, 14));
}

TEST_F(DeviceDdsReaderTest, ReadsAVolumeIntoA3DTexture) {
  gfx::testing::DdsImage volume = ddsReaderHeader(gfx::testing::kDdsA8B8G8R8);
  volume.width = volume.height = volume.depth = 4;
  volume.mips = 3;  // 4x4x4, 2x2x2, 1x1x1
  // Depth halves with each mip as well: 64, 8 and 1 texels of 4 bytes make 256 + 32 + 4 = 292
  // bytes.
  std::vector<uint8_t> texels = ddsReaderCountingBytes((64 + 8 + 1) * 4);
  ASSERT_TRUE(read(ddsFile(volume, texels))) << error_;
  ASSERT_TRUE(texture_->is3D());
  EXPECT_EQ(texture_->depth(), 4u);
  EXPECT_EQ(texture_->mipLevels(), 3u);
  EXPECT_EQ(view_->desc().viewDimension, gpu::SrvDimension::TEXTURE3D);
  EXPECT_EQ(pixelBytes_, texels.size());
  EXPECT_EQ(readBack(texture_.get(), 0), std::vector<uint8_t>(texels.begin(), texels.begin() + 256));
  EXPECT_EQ(readBack(texture_.get(), 1), std::vector<uint8_t>(texels.begin() + 256, texels.begin() + 288));
}

// Takes the file by value, so the caller's copy stays intact and one good file serves many rows.
// The four bytes from offset at must lie inside the file.
std::vector<uint8_t> ddsReaderWithWord(std::vector<uint8_t> file, size_t at, uint32_t value) {
  std::memcpy(file.data() + at, &value, 4);
  return file;
}

TEST_F(DeviceDdsReaderTest, RefusesMalformedImagesWithALine) {
  // 128 header bytes and 32 texels make 160, so dropping one byte gives the expected "byte 160 of
  // 159".
  const std::vector<uint8_t> good = ddsFile(ddsReaderHeader(gfx::testing::kDdsL8), std::vector<uint8_t>(32, 1));
  gfx::testing::DdsImage tooManyMips = ddsReaderHeader(gfx::testing::kDdsL8);
  tooManyMips.mips = 5;  // 8 x 4 has at most 4
  gfx::testing::DdsImage notSquareCube = ddsReaderHeader(gfx::testing::kDdsL8);
  // The image stays 8 x 4, and its row supplies the bytes of all six faces, so the shape causes
  // the refusal and not the length.
  notSquareCube.caps2 = 0xFE00;
  gfx::testing::DdsImage array = ddsReaderDx10(98);
  array.arraySize = 2;
  gfx::testing::DdsImage bigVolume = ddsReaderHeader(gfx::testing::kDdsL8);
  // Four slices of 32 bytes would end at 128 + 128 = 256, while the row supplies three.
  bigVolume.depth = 4;
  gfx::testing::DdsImage fourMips = ddsReaderHeader(gfx::testing::kDdsL8);
  // Mips of 32, 8, 2 and 1 bytes need 171 bytes with the header; the row leaves out the last one,
  // giving 170.
  fourMips.mips = 4;
  // The headers take 148 bytes here; cutting at 140 keeps the first 128 whole and breaks only the
  // DX10 part.
  const std::vector<uint8_t> dx10 = ddsFile(ddsReaderDx10(98), std::vector<uint8_t>(32, 0));
  struct Row {
    const char* name;
    std::vector<uint8_t> file;
    const char* line;
  } rows[] = {
      {"no magic", ddsReaderWithWord(good, 0, 0x20534443), "no \"DDS \" magic"},
      {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 127), "needs 128 bytes"},
      {"header size", ddsReaderWithWord(good, 4, 128), "124 and 32 expected"},
      {"pixel format size", ddsReaderWithWord(good, 76, 0), "124 and 32 expected"},
      {"short DX10 header", std::vector<uint8_t>(dx10.begin(), dx10.begin() + 140), "needs 148 bytes"},
      {"other DX10 format", ddsFile(ddsReaderDx10(28), std::vector<uint8_t>(128, 0)), "DX10 format 28"},
      {"unknown code", ddsFile(ddsReaderHeader(ddsFourCCFormat(ddsFourCC("ATI2"))), std::vector<uint8_t>(64, 0)),
       "four-character code"},
      {"16-bit texels", ddsFile(ddsReaderHeader(gfx::testing::kDdsR5G6B5), std::vector<uint8_t>(64, 0)),
       "16 bits per texel"},
      {"mip count", ddsFile(tooManyMips, std::vector<uint8_t>(64, 0)), "5 mip levels, at most 4"},
      {"data short", std::vector<uint8_t>(good.begin(), good.end() - 1), "ends at byte 160 of 159"},
      {"last mip short", ddsFile(fourMips, std::vector<uint8_t>(32 + 8 + 2, 1)), "mip 3 ends at byte 171 of 170"},
      {"zero width", ddsReaderWithWord(good, 16, 0), "size 0 x 4"},
      {"too large", ddsReaderWithWord(good, 16, 16385), "larger than a texture can be"},
      {"cube not square", ddsFile(notSquareCube, std::vector<uint8_t>(6 * 32, 0)), "must be square"},
      {"array", ddsFile(array, std::vector<uint8_t>(64, 0)), "arrays are not read"},
      {"volume short", ddsFile(bigVolume, std::vector<uint8_t>(3 * 32, 0)), "mip 0 ends at byte 256"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(read(row.file));
    EXPECT_EQ(texture_.get(), nullptr);
    EXPECT_EQ(view_.get(), nullptr);
    EXPECT_NE(error_.find(row.line), std::string::npos) << error_;
  }
  // The unchanged file still reads after the refusals, so the patched rows failed through their
  // own change and the device stayed usable.
  EXPECT_TRUE(read(good)) << error_;
}

}  // namespace
