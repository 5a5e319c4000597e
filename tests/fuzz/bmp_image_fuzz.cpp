// libFuzzer target for the BMP reader: every input is written to a file and
// loaded, so the reader's real file path (reads and seeks) is exercised.
//   make fuzz    (clang, AddressSanitizer and UndefinedBehaviorSanitizer)

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "texture/bmp_image.h"

namespace {

const std::string& ScratchPath() {
  static const std::string path = "/tmp/bmp-fuzz-" + std::to_string(getpid()) + ".bmp";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(ScratchPath().c_str(), "wb");
  if (file == nullptr) std::abort();
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  BmpImage image;
  if (image.Load(ScratchPath().c_str())) {
    // Touch every byte of every row, so a buffer shorter than its sizes shows.
    const std::int32_t rowBytes = image.width * image.bytesPerPixel;
    unsigned sum = 0;
    for (std::int32_t r = 0; r < image.height; ++r) {
      for (std::int32_t i = 0; i < rowBytes; ++i) sum += image.Row(r)[i];
    }
    if (image.stride < rowBytes || image.stride % 4 != 0) std::abort();
    static volatile unsigned sink;
    sink = sum;
  } else if (image.pixels != nullptr || image.width != 0) {
    std::abort();  // a failed load leaves the image empty
  }
  return 0;
}
