// Replays the fuzzer's committed corpus through the reader: the seeds with
// their known outcome, and every other kept input (found faults among them)
// for the reader's invariants.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "texture/bmp_image.h"

namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = fs::path(TENDWELL_SOURCE_DIR) / "tests/fuzz/corpus/bmp";

TEST(BmpCorpus, SeedsLoadOrFailAsTheirFormatSays) {
  // Each seed's expected result of Load: true must load, false must be refused.
  const std::map<std::string, bool> seeds = {
      {"rgb_3x2.bmp", true},          {"rgb_2x2.bmp", true},
      {"rgb_4x1.bmp", true},          {"rgba_2x2.bmp", true},
      {"top_down_3x3.bmp", true},     {"v4_header.bmp", true},
      {"v5_header_rgba.bmp", true},   {"no_last_padding.bmp", true},
      {"cut_in_row.bmp", false},      {"eight_bit.bmp", false},
  };
  for (const auto& [name, loads] : seeds) {
    BmpImage image;
    EXPECT_EQ(image.Load((kCorpus / name).c_str()), loads) << name;
  }
}

TEST(BmpCorpus, EveryKeptInputKeepsTheReadersInvariants) {
  int inputs = 0;
  // Seeds are visited too; the order of entries is unspecified and nothing depends on it.
  for (const auto& entry : fs::directory_iterator(kCorpus)) {
    ++inputs;
    BmpImage image;
    const std::string name = entry.path().filename();
    if (image.Load(entry.path().c_str())) {
      ASSERT_NE(image.pixels, nullptr) << name;
      EXPECT_GT(image.width, 0) << name;
      EXPECT_GT(image.height, 0) << name;
      // Rows are padded to whole four-byte words, so the stride is a multiple of 4 and never
      // shorter than a row of pixels.
      EXPECT_EQ(image.stride % 4, 0) << name;
      EXPECT_GE(image.stride, image.width * image.bytesPerPixel) << name;
    } else {
      // A refused input must leave the image empty, with no pixels and zero size.
      EXPECT_EQ(image.pixels, nullptr) << name;
      EXPECT_EQ(image.width, 0) << name;
      EXPECT_EQ(image.height, 0) << name;
    }
  }
  // Catches an empty corpus folder, where the loop above would check nothing.
  EXPECT_GT(inputs, 0) << "no corpus at " << kCorpus;
}

}  // namespace
