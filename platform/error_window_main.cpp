// The error box's window: a program of its own, which the viewer runs for
// each box (platform/error_window.h), so that FLTK and the dozen libraries it
// brings cost the viewer nothing at start-up and cannot take it down.

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Widget.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/error_window.h"
#include "platform/platform.h"

namespace {

constexpr int kMargin = 12;
constexpr int kIconSize = 48;
constexpr int kMinTextWidth = 220;
constexpr int kMaxTextWidth = 640;   // wider lines wrap
constexpr int kMaxTextHeight = 600;  // a taller text scrolls
constexpr int kTextPadding = 2;      // the text display's own top and bottom margin
// Room the window manager's frame and the desktop's panels may take.
constexpr int kScreenBorder = 80;
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 26;
constexpr Fl_Font kFont = FL_HELVETICA;
constexpr Fl_Fontsize kFontSize = 14;
// A longer text shows its first and last this many bytes, with a line between
// them that says how many were left out: the window stays quick to open and
// to answer, and standard error, where the viewer has written the text
// before it runs this program, has it whole.
constexpr std::size_t kShownEndBytes = 16 * 1024;
// Lines are measured in pieces of this many bytes: the X font extents that
// FLTK reads hold a width in 16 bits, and a line of some 4,000 glyphs comes
// back wrapped round to a small or negative width.
constexpr std::size_t kPieceBytes = 256;

// The length of the valid UTF-8 character that starts text, or 0 when its
// first byte starts none (a stray continuation byte, an overlong form, a
// surrogate, a code point above U+10FFFF, a sequence cut short).
std::size_t CharacterLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(0);
  if (first < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    if (first == 0xE0) low = 0xA0;
    if (first == 0xED) high = 0x9F;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    if (first == 0xF0) low = 0x90;
    if (first == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// Appends text as FLTK can lay it out quickly: valid UTF-8, with no byte
// that would end or garble it. A NUL shows as \0, any other control
// character but a line break or a tab, and every byte that is not part of a
// valid UTF-8 character, as \xHH; FLTK would read such bytes as single
// characters of another code page, and its text buffer then walks back over
// every stray continuation byte at every step, which takes minutes.
void AppendShown(std::string_view text, std::string& shown) {
  while (!text.empty()) {
    const unsigned char c = static_cast<unsigned char>(text[0]);
    std::size_t length = CharacterLength(text);
    if (length == 1 && (c >= 0x20 || c == '\n' || c == '\t') && c != 0x7F) {
      shown += text[0];
    } else if (length > 1) {
      shown.append(text.data(), length);
    } else if (c == 0) {
      shown += "\\0";
      length = 1;
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      shown += escape;
      length = 1;
    }
    text.remove_prefix(length);
  }
}

// The text the box shows: all of it when it is short, else its first and
// last kShownEndBytes bytes (at whole characters, so no character is cut in
// two) and between them a line that says how much was left out.
std::string ShownText(std::string_view text) {
  std::string shown;
  if (text.size() <= 2 * kShownEndBytes + 1024) {
    AppendShown(text, shown);
    return shown;
  }
  const auto continuation = [&](std::size_t at) {
    return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
  };
  // A character is at most four bytes: three steps find its start, or show
  // the bytes that start none as escapes.
  std::size_t headEnd = kShownEndBytes;
  for (int step = 0; step < 3 && continuation(headEnd); ++step) --headEnd;
  std::size_t tailStart = text.size() - kShownEndBytes;
  for (int step = 0; step < 3 && continuation(tailStart); ++step) ++tailStart;
  AppendShown(text.substr(0, headEnd), shown);
  shown += "\n\n[... " + std::to_string(tailStart - headEnd) +
           " bytes left out here: standard error has the whole text ...]\n\n";
  AppendShown(text.substr(tailStart), shown);
  return shown;
}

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

// FLTK's own attempt to open the display ends the process when there is none.
bool OpenDisplay() {
  if (fl_display != nullptr) return true;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  fl_open_display(display);
  return true;
}

// The text, wrapped at the box's width and scrolled when it is taller than
// the box; a text display shows '@' and '&' as they stand, where a label
// would read them as a symbol and a shortcut.
class MessageText : public Fl_Text_Display {
public:
  MessageText(int x, int y, int width, int height, Fl_Text_Buffer& text)
      : Fl_Text_Display(x, y, width, height) {
    box(FL_FLAT_BOX);
    color(FL_BACKGROUND_COLOR);
    textfont(kFont);
    textsize(kFontSize);
    buffer(text);
    wrap_mode(WRAP_AT_BOUNDS, 0);
  }

  // Rows of text at the display's present width, wrapping included.
  int Rows() const { return count_lines(0, buffer()->length(), true) + 1; }
  int RowHeight() const { return fl_height(kFont, kFontSize); }
};

// The widest line of the text in pixels; once a line is wider than limit,
// some width above limit.
int WidestLine(std::string_view text, int limit) {
  double widest = 0;
  while (!text.empty() && widest <= limit) {
    const std::string_view line = text.substr(0, text.find('\n'));
    text.remove_prefix(std::min(text.size(), line.size() + 1));
    double width = 0;
    for (std::size_t at = 0; at < line.size() && width <= limit;) {
      std::size_t end = std::min(line.size(), at + kPieceBytes);
      // Whole UTF-8 characters only.
      while (end < line.size() && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) ++end;
      width += fl_width(line.data() + at, static_cast<int>(end - at));
      at = end;
    }
    widest = std::max(widest, width);
  }
  return static_cast<int>(std::min<double>(widest, limit + 1.0));
}

void ShowModal(const char* text, const ScreenArea& screen) {
  fl_font(kFont, kFontSize);
  const int roomWidth = screen.width - kScreenBorder - 3 * kMargin - kIconSize;
  const int roomHeight = screen.height - kScreenBorder - 3 * kMargin - kButtonHeight;
  const int maxTextWidth = std::max(kMinTextWidth, std::min(kMaxTextWidth, roomWidth));
  const int textWidth = std::clamp(WidestLine(text, maxTextWidth) + Fl::scrollbar_size() + 8,
                                   kMinTextWidth, maxTextWidth);

  Fl_Text_Buffer buffer;  // outlives the display, which detaches from it
  buffer.text(text);
  {
    Fl_Double_Window window(3 * kMargin + kIconSize + textWidth, kIconSize, "ERROR");
    WarningIcon icon(kMargin, kMargin, kIconSize);
    MessageText message(2 * kMargin + kIconSize, kMargin, textWidth, kIconSize, buffer);
    // Lays the text out at its width: the rows it needs set the height, in
    // whole rows, so no row shows cut in half.
    message.resize(message.x(), message.y(), textWidth, kMaxTextHeight);
    const int rowHeight = message.RowHeight();
    const int maxRows = std::max(1, std::min(kMaxTextHeight, roomHeight) / rowHeight);
    const int textHeight = std::min(message.Rows(), maxRows) * rowHeight + kTextPadding;
    const int bodyHeight = std::max(textHeight, kIconSize);
    const int width = window.w();
    const int height = 3 * kMargin + bodyHeight + kButtonHeight;
    message.resize(message.x(), message.y(), textWidth, bodyHeight);
    Fl_Return_Button ok(width - kMargin - kButtonWidth, height - kMargin - kButtonHeight,
                        kButtonWidth, kButtonHeight, "OK");
    ok.callback([](Fl_Widget* button, void*) { button->window()->hide(); });
    window.end();
    window.size(width, height);
    window.set_modal();
    window.position(screen.x + (screen.width - width) / 2, screen.y + (screen.height - height) / 2);
    window.show();
    while (window.shown()) Fl::wait();
  }
}

// The screen area from the command line; false unless it is four whole
// numbers with a positive size.
bool ParseArea(char** words, ScreenArea& area) {
  int* fields[] = {&area.x, &area.y, &area.width, &area.height};
  for (int* field : fields) {
    const std::string_view word = *words++;
    const auto [stop, error] = std::from_chars(word.data(), word.data() + word.size(), *field);
    if (error != std::errc{} || stop != word.data() + word.size()) return false;
  }
  return area.width > 0 && area.height > 0;
}

}  // namespace

int main(int argc, char** argv) {
  ScreenArea screen;
  if (argc != 5 || !ParseArea(argv + 1, screen)) {
    std::fprintf(stderr, "usage: %s X Y WIDTH HEIGHT < TEXT\n", argv[0]);
    return 2;
  }
  const std::string text(std::istreambuf_iterator<char>(std::cin), {});
  if (OpenDisplay()) ShowModal(ShownText(text).c_str(), screen);
  return 0;
}
