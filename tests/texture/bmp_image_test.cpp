/*
 * Tests BmpImage's Load, Create and Release against BMP files built from fixtures and written into
 * a temporary folder. Load is checked for size, stride and every pixel byte against FixtureByte.
 * Each refused input is checked to allocate no array, through the allocation probe, and to leave
 * the image as ExpectEmpty describes. Create is checked for rows padded to four bytes and for one
 * allocation of stride times height.
 */
#include "texture/bmp_image.h"

#include <gtest/gtest.h>

#include <climits>

#include "allocation_probe.h"
#include "support/bmp_file.h"

namespace {

// The state that a failed Load or Create, or a Release, must leave: every size field is zero and
// both pointers are null.
void ExpectEmpty(const BmpImage& image) {
  EXPECT_EQ(image.width, 0);
  EXPECT_EQ(image.height, 0);
  EXPECT_EQ(image.bytesPerPixel, 0);
  EXPECT_EQ(image.stride, 0);
  EXPECT_EQ(image.bitmap, nullptr);
  EXPECT_EQ(image.pixels, nullptr);
}

TEST(BmpImage, LoadsEveryRowUprightInFileByteOrder) {
  struct Case {
    const char* what;
    BmpFixture fixture;
    std::int32_t stride;
  };
  // The stride is width times bytes per pixel, rounded up to a multiple of 4. For example, 3 wide
  // at 24 bits gives 9, which rounds to 12, and 2 wide gives 6, which rounds to 8. One pixel gives
  // 3, which rounds to 4. At 32 bits, 3 wide is already 12.
  const Case cases[] = {
      {"24-bit, 3 wide: 3 padding bytes", Bmp(3, 3), 12},
      {"24-bit, 2 wide: 2 padding bytes", Bmp(2, 2), 8},
      {"24-bit, 4 wide: no padding", Bmp(4, 2), 12},
      {"32-bit never pads", Bmp(3, 2, 32), 12},
      {"last row without its padding",
       Bmp(3, 2).WithoutLastPadding(), 12},
      {"108-byte header", Bmp(3, 2).Header(108), 12},
      {"124-byte header, 32-bit",
       Bmp(2, 2, 32).Header(124), 8},
      {"32-bit with bit masks in another order",
       Bmp(2, 3, 32).Header(108).BitMasks({0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}),
       8},
      {"rows stored top down", Bmp(3, -4), 12},
      {"one pixel", Bmp(1, 1), 4},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case reuses one file name in the same folder.
    const std::string path = dir.Path("image.bmp");
    WriteBytes(path, BmpFileBytes(c.fixture));
    BmpImage image;
    ASSERT_TRUE(image.Load(path.c_str()));
    const int bytesPerPixel = c.fixture.bitsPerPixel / 8;
    EXPECT_EQ(image.width, c.fixture.width);
    // A negative height marks rows stored top down, so the loaded height is its magnitude.
    EXPECT_EQ(image.height, std::abs(c.fixture.height));
    EXPECT_EQ(image.bytesPerPixel, bytesPerPixel);
    EXPECT_EQ(image.stride, c.stride);
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_EQ(image.Row(0), image.pixels);
    // Row 0 is the bottom of the picture, pixels keep the file's byte order.
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        for (int channel = 0; channel < bytesPerPixel; ++channel) {
          // FixtureByte counts rows from the bottom, so the Bmp(3, -4) case passes only if Load
          // reverses the top-down file's rows.
          ASSERT_EQ(image.Row(y)[x * bytesPerPixel + channel], FixtureByte(y, x, channel))
              << "row " << y << " column " << x << " channel " << channel;
        }
      }
    }
  }
}

TEST(BmpImage, RejectsBrokenAndHostileFilesWithoutAllocating) {
  struct Case {
    const char* what;
    BmpFixture fixture;
  };
  // Several cases claim huge sizes in a 64-byte file. For "row bytes past 32 bits", 0x40000001
  // pixels times 4 bytes is 0x100000004, which wraps a 32-bit count. INT_MIN has no positive int
  // to negate to. All of these must be refused before any buffer is sized.
  const Case cases[] = {
      {"cut inside the last row", Bmp(3, 2).WithoutLastPadding().Cut(1)},
      {"cut inside the first row", Bmp(4, 2).Cut(14)},
      {"no pixel data at all", Bmp(2, 2).Data(0)},
      {"1-bit", Bmp(8, 2, 1)},
      {"4-bit", Bmp(8, 2, 4)},
      {"8-bit", Bmp(4, 2, 8)},
      {"16-bit", Bmp(2, 2, 16)},
      {"signature MB", Bmp(2, 2).Signature('M', 'B')},
      {"signature BA", Bmp(2, 2).Signature('B', 'A')},
      {"header cut short", Bmp(2, 2).Cut(2 * 8 + 20)},
      {"file header only", Bmp(2, 2).Cut(2 * 8 + 40)},
      {"zero width", Bmp(0, 2).Data(64)},
      {"negative width", Bmp(-3, 2).Data(64)},
      {"zero height", Bmp(2, 0).Data(64)},
      {"width past the cap", Bmp(kMaxBmpSide + 1, 1).Data(64)},
      {"top-down height past the cap",
       Bmp(1, -kMaxBmpSide - 1).Data(64)},
      {"largest width, most negative height",
       Bmp(INT_MAX, INT_MIN).Data(64)},
      {"row bytes past 32 bits", Bmp(0x40000001, 1, 32).Data(64)},
      {"the largest picture, in a file of 64 bytes",
       Bmp(kMaxBmpSide, kMaxBmpSide, 32).Data(64)},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.Path("image.bmp");
    WriteBytes(path, BmpFileBytes(c.fixture));
    BmpImage image;
    // Reset the probe after the file is written, so that only Load's array allocations count.
    ResetArrayAllocations();
    EXPECT_FALSE(image.Load(path.c_str()));
    // Zero means Load rejected the header before allocating, so a header that claims a huge image
    // costs no memory.
    EXPECT_EQ(LargestArrayAllocation(), 0u);
    ExpectEmpty(image);
  }
}

// A null name, a missing file and a zero-byte file each make Load fail.
TEST(BmpImage, MissingFileOrNameFails) {
  TempDir dir;
  BmpImage image;
  EXPECT_FALSE(image.Load(nullptr));
  EXPECT_FALSE(image.Load(dir.Path("absent.bmp").c_str()));
  WriteBytes(dir.Path("empty.bmp"), {});
  EXPECT_FALSE(image.Load(dir.Path("empty.bmp").c_str()));
  ExpectEmpty(image);
}

TEST(BmpImage, LoadReplacesWhatTheImageHeld) {
  TempDir dir;
  const std::string good = dir.Path("good.bmp");
  WriteBytes(good, BmpFileBytes(Bmp(3, 2)));
  BmpImage image;
  // A larger buffer is created first, so the later Load must replace it rather than reuse its
  // sizes.
  ASSERT_TRUE(image.Create(64, 64, 4));
  ASSERT_TRUE(image.Load(good.c_str()));
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(image.height, 2);
  EXPECT_EQ(image.bytesPerPixel, 3);
  EXPECT_EQ(image.stride, 12);

  const std::string bad = dir.Path("bad.bmp");
  WriteBytes(bad, BmpFileBytes(Bmp(4, 4, 8)));
  // A failed Load also drops the image that the previous Load left.
  EXPECT_FALSE(image.Load(bad.c_str()));
  ExpectEmpty(image);
}

TEST(BmpImage, CreateSizesRowsToFourBytesAndReleaseEmpties) {
  struct Case {
    std::int32_t width, height, bytesPerPixel;
    bool created;
    std::int32_t stride;
  };
  // Unlike Load, Create refuses a negative height. It also refuses 5 bytes per pixel and a side
  // past kMaxBmpSide. The case 5 x 1 x 4 pads nothing, because 20 is already a multiple of 4.
  const Case cases[] = {
      {3, 2, 3, true, 12}, {2, 5, 3, true, 8},   {4, 1, 3, true, 12},
      {5, 1, 4, true, 20}, {1, 1, 1, true, 4},   {0, 1, 3, false, 0},
      {1, 0, 3, false, 0}, {1, -1, 3, false, 0}, {kMaxBmpSide + 1, 1, 3, false, 0},
      {1, 1, 5, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " x " << c.bytesPerPixel);
    BmpImage image;
    ResetArrayAllocations();
    ASSERT_EQ(image.Create(c.width, c.height, c.bytesPerPixel), c.created);
    if (!c.created) {
      EXPECT_EQ(LargestArrayAllocation(), 0u);
      ExpectEmpty(image);
      continue;
    }
    // One allocation of exactly stride times height, for example 12 x 2 = 24 bytes for the first
    // case.
    EXPECT_EQ(LargestArrayAllocation(), static_cast<std::size_t>(c.stride * c.height));
    EXPECT_EQ(image.stride, c.stride);
    EXPECT_EQ(image.pixels, image.bitmap.get());
    // Rows lie stride bytes apart from the start of the buffer, so the last row begins at (height
    // - 1) * stride.
    EXPECT_EQ(image.Row(c.height - 1), image.pixels + (c.height - 1) * c.stride);
    image.Release();
    ExpectEmpty(image);
  }
}

}  // namespace
