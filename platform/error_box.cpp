#include "platform/platform.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Widget.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kMargin = 12;
constexpr int kIconSize = 48;
constexpr int kMinTextWidth = 220;
constexpr int kWrapWidth = 440;
constexpr int kMaxTextHeight = 600;  // the rest of a huge text is on stderr
// More than the box can show; X refuses to draw a line of some 200,000
// glyphs in one request, and Xlib's answer to that ends the process.
constexpr std::size_t kMaxShownBytes = 4096;
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 26;
constexpr Fl_Font kFont = FL_HELVETICA;
constexpr Fl_Fontsize kFontSize = 14;

// The warning sign: a yellow triangle holding an exclamation mark.
class WarningIcon : public Fl_Widget {
public:
  WarningIcon(int x, int y, int size) : Fl_Widget(x, y, size, size) {}

  void draw() override {
    const int left = x(), top = y(), size = w();
    const int apexX = left + size / 2, apexY = top + 2;
    const int baseY = top + size - 4, baseLeft = left + 1, baseRight = left + size - 1;
    fl_color(FL_YELLOW);
    fl_polygon(apexX, apexY, baseRight, baseY, baseLeft, baseY);
    fl_color(FL_BLACK);
    fl_line_style(FL_SOLID, 2);
    fl_loop(apexX, apexY, baseRight, baseY, baseLeft, baseY);
    fl_line_style(0);
    fl_font(FL_HELVETICA_BOLD, size / 2);
    fl_draw("!", left, top + size / 4, size, size * 3 / 4 - 4, FL_ALIGN_CENTER, nullptr, 0);
  }
};

// The text drawn as it stands: FLTK labels would read '@' as a symbol and '&'
// as a shortcut, and error texts hold both.
class MessageText : public Fl_Widget {
public:
  MessageText(int x, int y, int width, int height, const char* text)
      : Fl_Widget(x, y, width, height), text(text) {}

  void draw() override {
    fl_push_clip(x(), y(), w(), h());
    fl_font(kFont, kFontSize);
    fl_color(FL_FOREGROUND_COLOR);
    fl_draw(text, x(), y(), w(), h(), FL_ALIGN_TOP_LEFT | FL_ALIGN_WRAP | FL_ALIGN_INSIDE,
            nullptr, 0);
    fl_pop_clip();
  }

private:
  const char* text;
};

// The head of a huge text, cut between UTF-8 characters and marked as cut.
std::string ShownText(const char* text) {
  const std::size_t length = std::strlen(text);
  if (length <= kMaxShownBytes) return text;
  std::size_t cut = kMaxShownBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text, cut) + "\u2026";
}

// FLTK's own attempt to open the display ends the process when there is none.
bool OpenDisplay() {
  if (fl_display != nullptr) return true;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  fl_open_display(display);
  return true;
}

void ShowModal(const char* text) {
  int textWidth = kWrapWidth, textHeight = 0;
  fl_font(kFont, kFontSize);
  fl_measure(text, textWidth, textHeight, 0);
  textWidth = std::clamp(textWidth, kMinTextWidth, Fl::w() / 2);
  textHeight = std::min(textHeight, kMaxTextHeight);
  const int bodyHeight = std::max(textHeight, kIconSize);
  const int width = 3 * kMargin + kIconSize + textWidth;
  const int height = 3 * kMargin + bodyHeight + kButtonHeight;
  {
    Fl_Double_Window window(width, height, "ERROR");
    WarningIcon icon(kMargin, kMargin, kIconSize);
    MessageText message(2 * kMargin + kIconSize, kMargin, textWidth, bodyHeight, text);
    Fl_Return_Button ok(width - kMargin - kButtonWidth, height - kMargin - kButtonHeight,
                        kButtonWidth, kButtonHeight, "OK");
    ok.callback([](Fl_Widget* button, void*) { button->window()->hide(); });
    window.end();
    window.set_modal();
    window.position((Fl::w() - width) / 2, (Fl::h() - height) / 2);
    window.show();
    while (window.shown()) Fl::wait();
  }
  // The caller may not run FLTK's loop again for a long time: have the server
  // take the box off the screen now.
  Fl::flush();
  XSync(fl_display, False);
}

}  // namespace

void ShowErrorBox(const char* text) {
  std::fprintf(stderr, "%s\n", text);
  std::fflush(stderr);
  if (OpenDisplay()) ShowModal(ShownText(text).c_str());
}
