#pragma once
// BMP files written byte by byte for reader and texture tests, sound or
// deliberately broken, with a known pixel pattern.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct BmpFixture {
  std::int32_t width = 2;
  std::int32_t height = 2;  // negative: rows stored top down
  std::uint16_t bitsPerPixel = 24;
  std::uint32_t infoHeaderSize = 40;  // 108 and 124 write the longer headers
  std::uint32_t compression = 0;      // 3 writes masks (bit fields)
  std::array<std::uint32_t, 4> masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  std::array<char, 2> signature = {'B', 'M'};
  bool lastRowPadding = true;
  std::size_t cutBytes = 0;  // dropped from the end of the file
  // Pixel data of this many pattern bytes instead of the rows the sizes ask
  // for, so absurd sizes need no absurd file.
  std::optional<std::size_t> dataBytes;

  BmpFixture& Bits(std::uint16_t bits) { bitsPerPixel = bits; return *this; }
  BmpFixture& Header(std::uint32_t size) { infoHeaderSize = size; return *this; }
  BmpFixture& BitMasks(std::array<std::uint32_t, 4> newMasks) {
    compression = 3;
    masks = newMasks;
    return *this;
  }
  BmpFixture& Signature(char first, char second) {
    signature = {first, second};
    return *this;
  }
  BmpFixture& WithoutLastPadding() { lastRowPadding = false; return *this; }
  BmpFixture& Cut(std::size_t bytes) { cutBytes = bytes; return *this; }
  BmpFixture& Data(std::size_t bytes) { dataBytes = bytes; return *this; }
};

inline BmpFixture Bmp(std::int32_t width, std::int32_t height, std::uint16_t bitsPerPixel = 24) {
  BmpFixture fixture;
  fixture.width = width;
  fixture.height = height;
  fixture.bitsPerPixel = bitsPerPixel;
  return fixture;
}

// Byte channel of the pixel at column x of picture row y (0 = bottom row),
// in the file's own byte order.
std::uint8_t FixtureByte(int y, int x, int channel);

std::vector<std::uint8_t> BmpFileBytes(const BmpFixture& fixture);

// A new empty directory under /tmp, removed by the destructor.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string Path(const std::string& name) const { return directory + "/" + name; }

private:
  std::string directory;
};

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
