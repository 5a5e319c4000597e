#pragma once
// One uncompressed 24- or 32-bit BMP file in a pixel buffer laid out as the
// file stores it: bottom row first, blue-first bytes, rows padded to 4 bytes,
// so OpenGL takes the buffer as it is under its default unpack alignment.

#include <cstdint>
#include <memory>

// Largest side accepted, the biggest texture any OpenGL here takes. Caps the
// buffer at 1 GiB and keeps every size computation far inside 32 bits.
inline constexpr std::int32_t kMaxBmpSide = 16384;

struct BmpImage {
  std::int32_t width = 0;
  // Rows held. A file that stores its rows top down still loads bottom up,
  // so this is never negative.
  std::int32_t height = 0;
  std::int32_t bytesPerPixel = 0;
  std::int32_t stride = 0;  // width * bytesPerPixel rounded up to a multiple of 4
  std::unique_ptr<std::uint8_t[]> bitmap;
  std::uint8_t* pixels = nullptr;  // row 0, or null when nothing is held

  // True when the whole picture was read. On false the image is empty.
  bool Load(const char* fileName);
  // A buffer of height rows of stride bytes, its contents undefined. Sides
  // from 1 to kMaxBmpSide and 1 to 4 bytes per pixel; otherwise false and
  // the image is empty.
  bool Create(std::int32_t width, std::int32_t height, std::int32_t bytesPerPixel);
  // Frees the buffer and zeroes every field.
  void Release();
  // First byte of row index; callers keep 0 <= index < height.
  std::uint8_t* Row(std::int32_t index) const {
    return pixels + static_cast<std::ptrdiff_t>(index) * stride;
  }
};
