// The error box of a failing world script, seen and answered as a person
// would: a real FLTK window on the test display, dismissed with real input.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>

#include "support/app_run.h"

namespace {

constexpr char kBoxTitle[] = "ERROR";
constexpr char kScriptPath[] = "Data/Scripts/AgentWorld.lua";

int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

bool WaitUntil(const auto& done, double seconds = 20.0) {
  for (double waited = 0; waited < seconds; waited += 0.05) {
    if (done()) return true;
    Pause(0.05);
  }
  return done();
}

AppOptions WithoutScript() {
  AppOptions options;
  options.writeScript = false;
  return options;
}

void PressOk(AppRun& app, unsigned long box) {
  app.Focus(box);
  app.Key("Return");
}

// How many pixels of the rectangle are the box's face colour.
int BoxGreyPixels(const Capture& capture, int left, int top, int width, int height) {
  int count = 0;
  for (int y = std::max(top, 0); y < std::min(top + height, capture.height); ++y) {
    for (int x = std::max(left, 0); x < std::min(left + width, capture.width); ++x) {
      const Rgb p = capture.At(x, y);
      if (p.r == 192 && p.g == 192 && p.b == 192) ++count;
    }
  }
  return count;
}

TEST(ScriptBox, AMissingScriptShowsTheBoxAloneAndOkEndsWithZero) {
  AppRun app(WithoutScript());
  const auto box = app.WaitForWindow(kBoxTitle);
  ASSERT_TRUE(box) << app.Stderr() << " exit " << app.WaitExit(1.0).value_or(-1);
  EXPECT_EQ(app.Title(*box), kBoxTitle);
  EXPECT_FALSE(app.HasWindow(kViewerTitle));
  EXPECT_NE(app.Stderr().find(std::string("cannot open ") + kScriptPath), std::string::npos)
      << app.Stderr();

  // The warning icon is drawn: a patch of pure yellow in the box's top left.
  const Capture face = app.Grab(*box);
  int yellow = 0;
  for (int y = 0; y < std::min(face.height, 70); ++y) {
    for (int x = 0; x < std::min(face.width, 70); ++x) {
      const Rgb p = face.At(x, y);
      if (p.r == 255 && p.g == 255 && p.b == 0) ++yellow;
    }
  }
  EXPECT_GT(yellow, 200);

  // Click the OK button in the bottom right corner.
  const WindowGeometry geometry = app.Geometry(*box);
  app.MoveTo(*box, geometry.width - 12 - 45, geometry.height - 12 - 13);
  app.Click(1);
  const auto code = app.WaitExit(10.0);
  ASSERT_TRUE(code) << "still running after OK";
  EXPECT_EQ(*code, 0);
  EXPECT_FALSE(app.HasWindow(kViewerTitle));
}

TEST(ScriptBox, AScriptThatFailsAtStartShowsTheInterpretersTextThenEndsWithZero) {
  struct Case {
    const char* name;
    const char* script;
    std::string textStart;
  };
  const Case cases[] = {
      {"syntax error on line 3", "hunger = 0\nthirst = 0\ntired = = 0\n",
       std::string(kScriptPath) + ":3:"},
      {"main chunk raises", "x = 1\n\n\nerror('no world today')\n",
       std::string(kScriptPath) + ":4: no world today"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppRun app(WithScript(c.script));
    const auto box = app.WaitForWindow(kBoxTitle);
    ASSERT_TRUE(box) << app.Stderr() << " exit " << app.WaitExit(1.0).value_or(-1);
    EXPECT_EQ(app.Stderr().rfind(c.textStart, 0), 0u) << app.Stderr();
    EXPECT_FALSE(app.HasWindow(kViewerTitle));
    PressOk(app, *box);
    const auto code = app.WaitExit(10.0);
    ASSERT_TRUE(code) << "still running after OK";
    EXPECT_EQ(*code, 0);
  }
}

TEST(ScriptBox, AnUpdateThatAlwaysFailsShowsTheBoxAgainAfterEachOk) {
  AppRun app(WithScript(
      FixedWorldScript(0.25, 0.5, 0.75, 0, "function Update(dt, zero) error('no update') end\n")));
  const std::string text = "no update";
  for (int shown = 1; shown <= 3; ++shown) {
    SCOPED_TRACE(shown);
    ASSERT_TRUE(WaitUntil([&] { return Count(app.Stderr(), text) >= shown; })) << app.Stderr();
    const auto box = app.WaitForWindow(kBoxTitle);
    ASSERT_TRUE(box) << app.Stderr();
    // The box waits for its answer: no second one meanwhile.
    Pause(0.5);
    EXPECT_EQ(Count(app.Stderr(), text), shown);
    EXPECT_TRUE(app.HasWindow(kViewerTitle));
    PressOk(app, *box);
  }
  ASSERT_TRUE(WaitUntil([&] { return Count(app.Stderr(), text) >= 4; }));
  EXPECT_EQ(app.Stderr().rfind(std::string(kScriptPath) + ":", 0), 0u) << app.Stderr();
  EXPECT_TRUE(app.Running());
  EXPECT_TRUE(app.HasWindow(kViewerTitle));
}

TEST(ScriptBox, AfterOkTheBoxLeavesTheScreenAndTheViewerGoesOn) {
  AppRun app(WithScript(FixedWorldScript(
      0.25, 0.5, 0.75, 0,
      "failed = false\n"
      "function Update(dt, zero)\n"
      "  if not failed then failed = true error('first frame only') end\n"
      "end\n")));
  const auto box = app.WaitForWindow(kBoxTitle);
  ASSERT_TRUE(box) << app.Stderr();
  const WindowGeometry boxAt = app.Geometry(*box);
  PressOk(app, *box);
  ASSERT_TRUE(WaitUntil([&] { return !app.HasWindow(kBoxTitle); }, 10.0))
      << "the box is still on the screen";

  const auto window = app.WaitForWindow(kViewerTitle);
  ASSERT_TRUE(window);
  Pause(0.5);
  // Where the box stood over the viewer, the viewer's own picture shows now.
  const WindowGeometry viewerAt = app.Geometry(*window);
  const Capture picture = app.Grab(*window);
  const int grey = BoxGreyPixels(picture, boxAt.x - viewerAt.x, boxAt.y - viewerAt.y,
                                 boxAt.width, boxAt.height);
  EXPECT_LT(grey, boxAt.width * boxAt.height / 10);
  EXPECT_TRUE(app.Running());
  EXPECT_EQ(Count(app.Stderr(), "first frame only"), 1);

  app.RequestClose(*window);
  const auto code = app.WaitExit(10.0);
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 0);
}

// The first row of the rectangle that holds a run of at least length
// near-black pixels: a row of full-block characters, which no other text,
// the icon's outline or the buttons draw.
std::optional<int> RowWithDarkRun(const Capture& capture, int left, int top, int right,
                                  int bottom, int length) {
  for (int y = std::max(top, 0); y < std::min(bottom, capture.height); ++y) {
    int run = 0;
    for (int x = std::max(left, 0); x < std::min(right, capture.width); ++x) {
      const Rgb p = capture.At(x, y);
      run = p.r < 40 && p.g < 40 && p.b < 40 ? run + 1 : 0;
      if (run >= length) return y;
    }
  }
  return std::nullopt;
}

// Clicks into the box's text and goes to its end from the keyboard: whether
// the end, a bar of dark glyphs, then shows in the text area.
bool ShowsTheEndOfTheText(AppRun& app, unsigned long box, const WindowGeometry& geometry) {
  const int left = 2 * 12 + 48, top = 12, bottom = geometry.height - 12 - 26 - 4;
  app.MoveTo(box, left + 40, top + 8);
  app.Click(1);
  app.Key("ctrl+End");
  return app.WaitUntil(10.0, [&] {
    return RowWithDarkRun(app.Grab(box), left, top, geometry.width, bottom, 40).has_value();
  });
}

// A stack trace of many lines and a line far wider than any screen: both
// wrapped and scrolled inside the box, so the last character can be read.
// "#####" in the script stands for five full blocks, which the box shows as
// one dark bar.
TEST(ScriptBox, ALongTextCanBeReadToItsEndByScrolling) {
  struct Case {
    const char* name;
    std::string message;   // the Lua expression raised at the first frame
    bool firstLineMarked;  // its first line shows at the top before scrolling
  };
  const Case cases[] = {
      {"eighty lines",
       "(function() local t = { '##### first' }\n"
       "  for i = 2, 79 do t[i] = 'in function <Data/Scripts/AgentWorld.lua:' .. i .. '>' end\n"
       "  t[80] = '##### last' return table.concat(t, '\\n') end)()",
       true},
      {"one line of 300 characters", "string.rep('abcdefghij', 29) .. '#####'", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string message = c.message;
    for (auto at = message.find("#####"); at != std::string::npos; at = message.find("#####")) {
      message.replace(at, 5, "\u2588\u2588\u2588\u2588\u2588");
    }
    AppRun app(WithScript(FixedWorldScript(0.25, 0.5, 0.75, 0,
                                           "failed = false\n"
                                           "function Update(dt, zero)\n"
                                           "  if not failed then failed = true error(" +
                                               message + ", 0) end\n"
                                           "end\n")));
    const auto box = app.WaitForWindow(kBoxTitle);
    ASSERT_TRUE(box) << app.Stderr();
    const WindowGeometry geometry = app.Geometry(*box);
    int screenWidth = 0, screenHeight = 0;
    std::istringstream(RunCommand("xdotool getdisplaygeometry")) >> screenWidth >> screenHeight;
    EXPECT_LE(geometry.x + geometry.width, screenWidth);
    EXPECT_LE(geometry.y + geometry.height, screenHeight);
    // The text area: right of the icon, above the OK button.
    const int left = 2 * 12 + 48, top = 12, bottom = geometry.height - 12 - 26 - 4;
    const int middle = (top + bottom) / 2;
    if (c.firstLineMarked) {
      const auto first = RowWithDarkRun(app.Grab(*box), left, top, geometry.width, bottom, 40);
      ASSERT_TRUE(first) << "the first line does not show";
      EXPECT_LT(*first, middle);
    }

    // Scroll with the wheel until the end's bar shows in the lower half.
    app.MoveTo(*box, (left + geometry.width) / 2, middle);
    std::optional<int> end;
    for (int wheel = 0; wheel < 100 && !(end && *end > middle); ++wheel) {
      app.Click(5);
      end = RowWithDarkRun(app.Grab(*box), left, top, geometry.width, bottom, 40);
    }
    ASSERT_TRUE(end) << "the end of the text never showed";
    EXPECT_GT(*end, middle) << "the last line is not in the lower half";
    EXPECT_NE(app.Stderr().find("\u2588\u2588\u2588\u2588\u2588"), std::string::npos);

    PressOk(app, *box);
    EXPECT_TRUE(WaitUntil([&] { return !app.HasWindow(kBoxTitle); }, 10.0));
  }
}

// One line of any length is laid out at the box's full width and shown
// whole: its end is reached from the keyboard, and standard error has it all.
TEST(ScriptBox, ALineOfAnyLengthFillsTheBoxWidthAndShowsItsEnd) {
  const std::string bar = "\u2588\u2588\u2588\u2588\u2588";
  std::optional<int> fullWidth;
  for (const std::size_t length : {300, 4096, 200000}) {
    SCOPED_TRACE(length);
    std::string text;
    while (text.size() < length - bar.size()) text += "abcdefghij";
    text.resize(length - bar.size());
    text += bar;
    AppRun app(WithScript("error(string.rep('abcdefghij', " + std::to_string(length / 10 + 1) +
                          "):sub(1, " + std::to_string(length - bar.size()) + ") .. '" + bar +
                          "', 0)\n"));
    const auto box = app.WaitForWindow(kBoxTitle);
    ASSERT_TRUE(box) << app.Stderr().substr(0, 300);
    EXPECT_EQ(app.Stderr(), text + "\n");
    const WindowGeometry geometry = app.Geometry(*box);
    if (!fullWidth) fullWidth = geometry.width;
    EXPECT_EQ(geometry.width, *fullWidth);

    // Into the text, and to its end.
    EXPECT_TRUE(ShowsTheEndOfTheText(app, *box, geometry)) << "the end of the text never showed";

    PressOk(app, *box);
    const auto code = app.WaitExit(10.0);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
  }
}

// Texts no box could show as they stand: half a megabyte of a byte that is
// no UTF-8 (FLTK took a minute and a half to open the box, and then did not
// answer OK), the same with line breaks, and a NUL, which ends a C string.
// Each box opens within a few seconds of processor time, OK ends it, its
// text's end can be reached, and standard error has the whole text (a NUL
// as \0).
TEST(ScriptBox, AnyBytesOpenTheBoxQuicklyAndOkAnswers) {
  const std::string bar = "\u2588\u2588\u2588\u2588\u2588";
  struct Case {
    const char* name;
    std::string raised;  // the Lua expression
    std::string err;     // standard error, whole
    bool clickOk;        // OK with the mouse, else Return
  };
  std::string lines;
  for (int i = 0; i < 25000; ++i) lines += "\xff\xfe\x80\x80\x80\x80\x80\x80\x80\n";
  const Case cases[] = {
      {"500 KB of byte 0x80", "string.rep('\\128', 500000) .. '" + bar + "'", std::string(500000, '\x80') + bar,
       true},
      {"lines of bytes that are no UTF-8",
       "string.rep('\\255\\254\\128\\128\\128\\128\\128\\128\\128\\n', 25000) .. '" + bar + "'", lines + bar,
       false},
      {"a NUL", "'before\\0' .. string.rep('\\226\\150\\136', 40)", "before\\0" + bar + bar + bar + bar + bar + bar +
       bar + bar, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppRun app(WithScript("error(" + c.raised + ", 0)\n"));
    // Stuck or spinning for 10 s of processor time counts as not opening.
    const auto box = app.WaitForWindow(kBoxTitle, 10.0);
    ASSERT_TRUE(box) << "no box; processor time " << app.ProgressSeconds() << " s";
    EXPECT_EQ(app.Stderr(), c.err + "\n");
    const WindowGeometry geometry = app.Geometry(*box);

    // The end of the text, the bar, shows: after the NUL, or at the end of
    // the long texts.
    EXPECT_TRUE(ShowsTheEndOfTheText(app, *box, geometry)) << "the end of the text never showed";

    if (c.clickOk) {
      app.MoveTo(*box, geometry.width - 12 - 45, geometry.height - 12 - 13);
      app.Click(1);
    } else {
      PressOk(app, *box);
    }
    const auto code = app.WaitExit(10.0);
    ASSERT_TRUE(code) << "still running after OK";
    EXPECT_EQ(*code, 0);
  }
}

}  // namespace
