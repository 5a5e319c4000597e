#include "texture/bmp_image.h"

#include <cstdio>
#include <new>

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;  // larger headers: the rest is skipped

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::uint16_t ReadU16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

std::uint32_t ReadU32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::int32_t ReadI32(const std::uint8_t* bytes) {
  return static_cast<std::int32_t>(ReadU32(bytes));
}

std::int64_t RowStride(std::int64_t width, std::int64_t bytesPerPixel) {
  return (width * bytesPerPixel + 3) / 4 * 4;
}

// Length of the open file in bytes, or -1. Moves the file position.
std::int64_t FileSize(std::FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return -1;
  return std::ftell(file);
}

}  // namespace

bool BmpImage::Create(std::int32_t newWidth, std::int32_t newHeight,
                      std::int32_t newBytesPerPixel) {
  Release();
  if (newWidth < 1 || newWidth > kMaxBmpSide || newHeight < 1 || newHeight > kMaxBmpSide ||
      newBytesPerPixel < 1 || newBytesPerPixel > 4) {
    return false;
  }
  const std::int64_t newStride = RowStride(newWidth, newBytesPerPixel);
  // A failed allocation is a false result like any other failure here.
  bitmap.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(newStride * newHeight)]);
  if (!bitmap) return false;
  width = newWidth;
  height = newHeight;
  bytesPerPixel = newBytesPerPixel;
  stride = static_cast<std::int32_t>(newStride);
  pixels = bitmap.get();
  return true;
}

void BmpImage::Release() {
  bitmap.reset();
  pixels = nullptr;
  width = height = bytesPerPixel = stride = 0;
}

bool BmpImage::Load(const char* fileName) {
  Release();
  if (fileName == nullptr) return false;
  File file(std::fopen(fileName, "rb"));
  if (!file) return false;

  std::uint8_t header[kFileHeaderSize + kInfoHeaderSize];
  if (std::fread(header, 1, kFileHeaderSize, file.get()) != kFileHeaderSize) return false;
  if (header[0] != 'B' || header[1] != 'M') return false;
  if (std::fread(header + kFileHeaderSize, 1, kInfoHeaderSize, file.get()) != kInfoHeaderSize) {
    return false;
  }
  const std::int64_t dataOffset = ReadU32(header + 10);
  const std::int32_t fileWidth = ReadI32(header + 18);
  const std::int32_t fileHeight = ReadI32(header + 22);
  const std::uint16_t bitsPerPixel = ReadU16(header + 28);
  if (bitsPerPixel != 24 && bitsPerPixel != 32) return false;

  // A negative height means the rows are stored top down.
  const bool topDown = fileHeight < 0;
  const std::int64_t rows = topDown ? -static_cast<std::int64_t>(fileHeight) : fileHeight;
  if (fileWidth < 1 || fileWidth > kMaxBmpSide || rows < 1 || rows > kMaxBmpSide) return false;
  const std::int32_t fileBytesPerPixel = bitsPerPixel / 8;
  const std::int64_t rowBytes = static_cast<std::int64_t>(fileWidth) * fileBytesPerPixel;
  const std::int64_t rowStride = RowStride(fileWidth, fileBytesPerPixel);

  // Every row must be in the file before the buffer is allocated; the last
  // one may lack its padding.
  const std::int64_t fileSize = FileSize(file.get());
  if (fileSize < 0 || dataOffset > fileSize ||
      fileSize - dataOffset < (rows - 1) * rowStride + rowBytes) {
    return false;
  }
  if (!Create(fileWidth, static_cast<std::int32_t>(rows), fileBytesPerPixel)) return false;
  if (std::fseek(file.get(), static_cast<long>(dataOffset), SEEK_SET) != 0) {
    Release();
    return false;
  }
  // Padding is read rather than sought past: a seek costs a system call per
  // row. The last row's padding may be missing and is not needed.
  const std::size_t skip = static_cast<std::size_t>(rowStride - rowBytes);
  std::uint8_t padding[4];
  for (std::int32_t r = 0; r < height; ++r) {
    std::uint8_t* row = Row(topDown ? height - 1 - r : r);
    if (std::fread(row, 1, static_cast<std::size_t>(rowBytes), file.get()) !=
            static_cast<std::size_t>(rowBytes) ||
        (r + 1 < height && std::fread(padding, 1, skip, file.get()) != skip)) {
      Release();
      return false;
    }
  }
  return true;
}
