// libFuzzer target for tendwell-sim's command line: the input is the words
// of an argument list, each ended by a NUL byte, given to the real parser.
// Options it accepts must describe a run the runner can make.
//   make fuzz    (clang, AddressSanitizer and UndefinedBehaviorSanitizer)

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sim/sim_options.h"

namespace {

// The runner's own limits, as the usage states them.
constexpr double kMostFrames = 1e8 + 1;
constexpr double kMostCheckSeconds = 1e5;

void Require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words{"tendwell-sim"};
  std::string word;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(data[i]);
    }
  }
  if (!word.empty()) words.push_back(word);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  // The parser's usage text would drown the fuzzer's own output; the
  // sanitizers write to descriptor 2, which stays as it is.
  static std::FILE* const quiet = std::fopen("/dev/null", "w");
  std::FILE* const loud = stderr;
  stderr = quiet;
  SimOptions options;
  const int code = ParseSimOptions(static_cast<int>(words.size()), argv.data(), options);
  stderr = loud;
  Require(code == 0 || code == 2);
  if (code != 0 || options.help) return 0;

  Require(std::isfinite(options.seconds) && options.seconds > 0.0);
  Require(std::isfinite(options.dt) && options.dt > 0.0);
  Require(options.every >= 1);
  const long frames = FrameCount(options);
  Require(frames >= 1);
  if (options.mode == SimMode::kCheck) {
    Require(options.seconds <= kMostCheckSeconds);
  } else {
    Require(frames <= kMostFrames);
  }
  for (std::size_t i = 0; i < options.placements.size(); ++i) {
    const Placement& p = options.placements[i];
    Require(p.function != nullptr && std::isfinite(p.x) && std::isfinite(p.z));
    Require(p.time >= 0.0 && p.time <= options.seconds);
    Require(p.frame >= 1 && p.frame <= frames);
    if (i > 0) Require(options.placements[i - 1].time <= p.time);
  }
  for (const Setting& s : options.settings) Require(!s.name.empty() && std::isfinite(s.value));
  // A seed is one srand takes as it is; a trace file only beside a summary.
  if (options.seedGiven) Require(options.seed >= 1 && options.seed <= 4294967295ull);
  if (!options.traceFile.empty()) Require(options.mode == SimMode::kSummary || options.mode == SimMode::kSummaryCsv);
  return 0;
}
