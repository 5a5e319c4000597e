/*
 * Builds BMP files in memory for reader tests. BmpFileBytes writes the 14-byte file header and an
 * info header of the fixture's chosen size, then pixel rows from FixtureByte's pattern padded to
 * four-byte strides, then drops cutBytes from the end. TempDir gives a test a fresh folder for
 * WriteBytes, and removes it with everything in it when the TempDir goes.
 */
#include "support/bmp_file.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

// Little-endian, low byte first, as BMP stores its fields; bits above the low 16 are dropped.
void PutU16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void PutU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  PutU16(bytes, at, value & 0xFFFF);
  PutU16(bytes, at + 2, value >> 16);
}

}  // namespace

// The cast wraps the pattern modulo 256; y 1, x 2, channel 0 gives 37 + 22 + 0 + 1 = 60.
std::uint8_t FixtureByte(int y, int x, int channel) {
  return static_cast<std::uint8_t>(y * 37 + x * 11 + channel * 3 + 1);
}

std::vector<std::uint8_t> BmpFileBytes(const BmpFixture& fixture) {
  // Pixel data starts right after both headers, so the data offset at byte 10 holds this sum: 54
  // for the default 40-byte header.
  const std::size_t headers = 14 + fixture.infoHeaderSize;
  std::vector<std::uint8_t> bytes(headers, 0);
  bytes[0] = static_cast<std::uint8_t>(fixture.signature[0]);
  bytes[1] = static_cast<std::uint8_t>(fixture.signature[1]);
  // Fields at 2 (file size) and from 34 on stay zero; only offset, header size, width, height,
  // planes, bits and compression are set.
  PutU32(bytes, 10, static_cast<std::uint32_t>(headers));
  PutU32(bytes, 14, fixture.infoHeaderSize);
  PutU32(bytes, 18, static_cast<std::uint32_t>(fixture.width));
  PutU32(bytes, 22, static_cast<std::uint32_t>(fixture.height));
  PutU16(bytes, 26, 1);
  PutU16(bytes, 28, fixture.bitsPerPixel);
  PutU32(bytes, 30, fixture.compression);
  // Masks fill bytes 54 to 69 only when the header reaches that far; a 40-byte header with
  // compression 3 gets none.
  if (fixture.compression == 3 && fixture.infoHeaderSize >= 56) {
    for (std::size_t i = 0; i < 4; ++i) PutU32(bytes, 54 + 4 * i, fixture.masks[i]);
  }

  if (fixture.dataBytes) {
    // Byte i is i * 3 + 1, wrapping at 256, whatever the sizes claim.
    for (std::size_t i = 0; i < *fixture.dataBytes; ++i) {
      bytes.push_back(FixtureByte(0, 0, static_cast<int>(i)));
    }
  } else {
    const int rows = fixture.height < 0 ? -fixture.height : fixture.height;
    // Width 2 at 24 bits: rowBytes 6, stride 8, so two 0xEE bytes follow each row; width 3 at 1
    // bit: rowBytes 1, stride 4.
    const std::size_t rowBytes = (std::size_t(fixture.width) * fixture.bitsPerPixel + 7) / 8;
    const std::size_t stride = (rowBytes + 3) / 4 * 4;
    for (int stored = 0; stored < rows; ++stored) {
      // Positive heights store the bottom row first, so stored row 0 is picture row 0; negative
      // heights start from the top row, rows - 1.
      const int y = fixture.height < 0 ? rows - 1 - stored : stored;
      for (std::size_t i = 0; i < rowBytes; ++i) {
        // Below 8 bits every byte is treated as one pixel of channel 0.
        const int perPixel = fixture.bitsPerPixel >= 8 ? fixture.bitsPerPixel / 8 : 1;
        const int at = static_cast<int>(i);
        bytes.push_back(FixtureByte(y, at / perPixel, at % perPixel));
      }
      // Padding that would show up as pixels if the reader kept it.
      if (stored + 1 < rows || fixture.lastRowPadding) {
        bytes.insert(bytes.end(), stride - rowBytes, 0xEE);
      }
    }
  }
  // A cut longer than the file leaves it empty instead of wrapping the size.
  bytes.resize(bytes.size() - std::min(fixture.cutBytes, bytes.size()));
  return bytes;
}

TempDir::TempDir() {
  // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array.
  char pattern[] = "/tmp/tendwell-test-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  directory = pattern;
}

TempDir::~TempDir() {
  // The error-code overload keeps the destructor from throwing when removal fails.
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Checked after the write, so failing to open and failing to write both throw.
  if (!out) throw std::runtime_error("cannot write " + path);
}
