#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/error_window.h"
#include "platform/platform.h"

namespace {

// More than the box can show; X refuses to draw a line of some 200,000
// glyphs in one request, and Xlib's answer to that ends the process.
constexpr std::size_t kMaxShownBytes = 4096;

// The head of a huge text, cut between UTF-8 characters and marked as cut.
std::string ShownText(const char* text) {
  const std::size_t length = std::strlen(text);
  if (length <= kMaxShownBytes) return text;
  std::size_t cut = kMaxShownBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text, cut) + "\u2026";
}

// The module beside the running program; loaded once and kept.
ShowErrorWindowFunction LoadErrorWindow() {
  char program[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
  if (length <= 0) {
    std::fprintf(stderr, "the error box cannot be shown: the program's folder is unknown\n");
    return nullptr;
  }
  program[length] = '\0';
  std::string path(program);
  path.replace(path.rfind('/') + 1, std::string::npos, kErrorWindowModule);
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  void* entry = module != nullptr ? dlsym(module, kErrorWindowEntry) : nullptr;
  if (entry == nullptr) {
    std::fprintf(stderr, "the error box cannot be shown: %s\n", dlerror());
    return nullptr;
  }
  return reinterpret_cast<ShowErrorWindowFunction>(entry);
}

}  // namespace

void ShowErrorBox(const char* text) {
  std::fprintf(stderr, "%s\n", text);
  std::fflush(stderr);
  // No display, no box: the text on standard error is all there is to show.
  const ScreenArea screen = PrimaryScreenArea();
  if (screen.width <= 0 || screen.height <= 0) return;
  static const ShowErrorWindowFunction show = LoadErrorWindow();
  if (show != nullptr) show(ShownText(text).c_str(), &screen);
}
