/*
 * Runs ScriptHost against small scripts written to temporary files and checks what it reads back,
 * what its box is shown, and that the interpreter stack is back at depth 0 after each read or
 * call. Cases that end the process run as gtest death tests. In those the box prints to stderr, so
 * the expected text is matched as a regular expression against what the child wrote. In the Host
 * helper the members are built in declaration order: the file is written first, then shown, then
 * the host, which loads the script and may already call the box.
 */
#include "script/script_host.h"

#include <gtest/gtest.h>

#include "script/raw_state.h"
#include "support/script_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <lua.h>
}

namespace {

// A host over a script, with a box that records what it would show.
struct Host {
  // The box lambda captures this and pushes into shown, which is declared before host, so it
  // already exists when the host's constructor runs the main chunk and reports a failure.
  explicit Host(const std::string& text)
      : file(text), host([this](const char* message) { shown.push_back(message); }, file.Path()) {}

  // Depth reads the raw interpreter stack; every test expects 0 here, so a read or call that
  // leaves even one value behind shows up.
  int Depth() { return lua_gettop(RawState::Of(host)); }

  ScriptFile file;
  std::vector<std::string> shown;
  ScriptHost host;
};

// For constructions that end the process: the box's text goes to stderr.
void PrintBox(const char* text) { std::fprintf(stderr, "%s", text); }

TEST(ScriptHostLibraries, AScriptForLua50FindsWhatItUses) {
  struct Case {
    const char* expression;
    double expected;
  };
  // Each case assigns an expression to value and reads it back as a number, so a library function
  // the script cannot find makes the main chunk fail and leaves a box text instead of the expected
  // number.
  const Case cases[] = {
      {"table.getn({4, 5, 6})", 3},
      {"math.mod(7, 3)", 1},
      {"(function() local n = 0 for w in string.gfind('a bb c', '%a+') do n = n + 1 end "
       "return n end)()",
       3},
      {"(type(loadlib) == 'function' and loadlib == package.loadlib) and 1 or 0", 1},
      {"type(os.time()) == 'number' and 1 or 0", 1},
      {"type(io.write) == 'function' and 1 or 0", 1},
      {"type(coroutine.create) == 'function' and 1 or 0", 1},
      {"type(debug.traceback) == 'function' and 1 or 0", 1},
      {"string.len(string.rep('ab', 3))", 6},
      {"math.floor(2.5)", 2},
      {"(_G == getfenv(1)) and 1 or 0", 1},
  };
  for (const Case& c : cases) {
    Host h(std::string("value = ") + c.expression + "\n");
    // The failure message carries the first box text, which names what the script could not find.
    EXPECT_TRUE(h.shown.empty()) << c.expression << ": " << (h.shown.empty() ? "" : h.shown[0]);
    EXPECT_EQ(h.host.GetNumber("value"), c.expected) << c.expression;
    EXPECT_EQ(h.Depth(), 0);
  }
}

// OpenLibraries is called directly on a stack already holding 1 and 2; depth 2 with 2 on top
// afterwards shows it pops whatever it pushed, and the two numbers are cleared again before the
// host goes out of scope.
TEST(ScriptHostLibraries, OpeningLeavesTheStackAsItWas) {
  Host h("");
  lua_State* state = RawState::Of(h.host);
  lua_pushnumber(state, 1);
  lua_pushnumber(state, 2);
  ScriptHost::OpenLibraries(state);
  EXPECT_EQ(lua_gettop(state), 2);
  EXPECT_EQ(lua_tonumber(state, -1), 2);
  lua_settop(state, 0);
}

// The counter starts from nil, so a value of 1 shows the main chunk ran exactly once during
// construction.
TEST(ScriptHostConstruction, RunsTheMainChunkOnceWithAnEmptyStackAfter) {
  Host h("runs = (runs or 0) + 1\n");
  EXPECT_TRUE(h.shown.empty());
  EXPECT_EQ(h.host.GetNumber("runs"), 1);
  EXPECT_EQ(h.Depth(), 0);
}

TEST(ScriptHostConstructionDeathTest, AFailingScriptShowsTheBoxThenExitsWithZero) {
  struct Case {
    const char* name;
    const char* script;  // nullptr: no file at all
    bool beginsWithPath;  // the chunk is named after its path
    std::string text;     // a regular expression for the rest
  };
  // For beginsWithPath cases the pattern is anchored with ^ followed by the script's path, since a
  // chunk loaded from a file names it in its messages; the missing-file and table-error cases
  // anchor themselves.
  const Case cases[] = {
      {"missing", nullptr, false, "^cannot open .*no_such_world\\.lua: No such file or directory$"},
      {"syntax error on line 3", "a = 1\nb = 2\nc = = 3\n", true, ":3: .*near '='$"},
      {"main chunk raises", "a = 1\nerror('broken world')\n", true, ":2: broken world$"},
      {"main chunk raises a table", "error({})\n", false, "^\\(error object is a table value\\)$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With no script an empty file is still written, but the host is pointed at a name in the temp
    // directory that is never created.
    const ScriptFile file(c.script == nullptr ? "" : c.script);
    const std::string path =
        c.script == nullptr ? testing::TempDir() + "no_such_world.lua" : file.Path();
    const std::string expected = c.beginsWithPath ? "^" + path + c.text : c.text;
    // A failing construction is expected to print its text through the box and then end the
    // process with code 0.
    EXPECT_EXIT(ScriptHost(PrintBox, path.c_str()), testing::ExitedWithCode(0), expected);
  }
}

// A runner without a user reports on stderr and picks its own exit code.
void FailingBox(const char* text) {
  // Exiting from inside the box ends the process with 3 before the host regains control, so this
  // code, not the host's own 0, reaches the parent.
  std::fprintf(stderr, "failed: %s", text);
  std::exit(3);
}

TEST(ScriptHostConstructionDeathTest, ABoxThatExitsChoosesTheExitCode) {
  const ScriptFile broken("error('broken', 0)\n");
  EXPECT_EXIT(ScriptHost(FailingBox, broken.Path()), testing::ExitedWithCode(3),
              "^failed: broken$");
  // This script loads cleanly and fails only inside CallFunction, showing that a call's error
  // reaches the same box.
  const ScriptFile fine("function Update() error('late', 0) end\n");
  EXPECT_EXIT(
      {
        ScriptHost host(FailingBox, fine.Path());
        host.CallFunction("Update", 0, 0);
      },
      testing::ExitedWithCode(3), "^failed: late$");
}

TEST(ScriptHostReads, NumberReads) {
  struct Case {
    const char* value;  // Lua expression; nullptr leaves the global undefined
    double expected;
  };
  // GetNumber is expected to give 0 for anything that is not a number or a string that converts as
  // a whole: undefined, a table, true, a function and '12abc' all read 0, while '0.25' converts to
  // 0.25.
  const Case cases[] = {
      {nullptr, 0},  {"'0.25'", 0.25}, {"{}", 0},        {"true", 0},
      {"0.1", 0.1},  {"-3", -3},       {"print", 0},     {"'12abc'", 0},
      {"1e300", 1e300},
  };
  for (const Case& c : cases) {
    Host h(c.value == nullptr ? "" : std::string("n = ") + c.value + "\n");
    EXPECT_EQ(h.host.GetNumber("n"), c.expected) << (c.value ? c.value : "undefined");
    EXPECT_EQ(h.Depth(), 0);
  }
}

TEST(ScriptHostReads, PairReads) {
  struct Case {
    const char* value;
    Vec2 expected;
  };
  // GetPosition reads integer keys 1 and 2 as x and z: named keys and the string keys '1' and '2'
  // are not found and read 0, as does a missing second entry or true; a numeric string converts,
  // and a third entry is ignored.
  const Case cases[] = {
      {"{3, 7}", {3, 7}},
      {"{3}", {3, 0}},
      {"{x = 3, z = 7}", {0, 0}},
      {"{['1'] = 3, ['2'] = 7}", {0, 0}},
      {"{'1.5', true}", {1.5f, 0}},
      {"{0.1, -2.25, 99}", {0.1f, -2.25f}},
  };
  for (const Case& c : cases) {
    Host h(std::string("p = ") + c.value + "\n");
    const Vec2 pair = h.host.GetPosition("p");
    EXPECT_EQ(pair, c.expected) << c.value << " gave " << pair.x << ", " << pair.z;
    EXPECT_EQ(h.Depth(), 0);
  }
}

TEST(ScriptHostReads, ListReads) {
  struct Case {
    const char* value;
    PositionList expected;
  };
  // A fractional size drops its fraction, so 2.9 reads two entries. Zero, negative, NaN, a
  // non-numeric or missing size gives an empty list, while '2' converts. Entries past size are not
  // read, so the non-pair at [3] does no harm when size is 1, and a pair missing z reads it as 0.
  const Case cases[] = {
      {"{size = 2.9, {1, 2}, {3, 4}, {5, 6}}", {{1, 2}, {3, 4}}},
      {"{size = 0, {1, 2}}", {}},
      {"{size = -1, {1, 2}}", {}},
      {"{size = -0.5, {1, 2}}", {}},
      {"{size = -1e300, {1, 2}}", {}},
      {"{{1, 2}, {3, 4}}", {}},
      {"{size = 0/0, {1, 2}}", {}},
      {"{size = 'two', {1, 2}}", {}},
      {"{size = '2', {1, 2}, {3, 4}}", {{1, 2}, {3, 4}}},
      {"{size = 1, {1, 2}, {3, 4}, [3] = 'not a pair'}", {{1, 2}}},
      {"{size = 2, {7}, {x = 1}}", {{7, 0}, {0, 0}}},
  };
  for (const Case& c : cases) {
    Host h(std::string("l = ") + c.value + "\n");
    // The expected lists hold at most two entries, so any of these three stale entries surviving
    // the read fails the comparison.
    PositionList list{{9, 9}, {9, 9}, {9, 9}};  // stale contents to be discarded
    h.host.GetPositionList("l", list);
    EXPECT_EQ(list, c.expected) << c.value;
    EXPECT_EQ(h.Depth(), 0);
  }
}

TEST(ScriptHostReads, ReadingAListTwiceGivesEqualLists) {
  Host h("l = {size = 3, {1, 2}, {3, 4}, {5, 6}}\n");
  PositionList first, second;
  h.host.GetPositionList("l", first);
  h.host.GetPositionList("l", second);
  EXPECT_EQ(first, (PositionList{{1, 2}, {3, 4}, {5, 6}}));
  EXPECT_EQ(second, first);
  // Reading again into a list that already holds three entries gives the same three, not six.
  h.host.GetPositionList("l", first);
  EXPECT_EQ(first, second);
}

// Move replaces all three globals with new tables, so finding the new values shows that each read
// looks the global up at that moment.
TEST(ScriptHostReads, EveryReadAsksTheScriptAfresh) {
  Host h("n = 1\np = {1, 1}\nl = {size = 1, {1, 1}}\n"
         "function Move(a, b) n = a p = {a, b} l = {size = 2, {a, b}, {b, a}} end\n");
  PositionList list;
  h.host.CallFunction("Move", 4, 5);
  EXPECT_TRUE(h.shown.empty());
  EXPECT_EQ(h.host.GetNumber("n"), 4);
  EXPECT_EQ(h.host.GetPosition("p"), (Vec2{4, 5}));
  h.host.GetPositionList("l", list);
  EXPECT_EQ(list, (PositionList{{4, 5}, {5, 4}}));
  EXPECT_EQ(h.Depth(), 0);
}

TEST(ScriptHostCalls, PassesBothNumbersAndKeepsTheStackEmpty) {
  // calls counts invocations and got keeps the last arguments: 2 calls ending with (0.5, 0) show
  // both numbers are passed, in order, on each call.
  Host h("function Update(dt, zero) got = {dt, zero} calls = (calls or 0) + 1 end\n");
  h.host.CallFunction("Update", 0.125, 0);
  h.host.CallFunction("Update", 0.5, 0);
  EXPECT_TRUE(h.shown.empty());
  EXPECT_EQ(h.host.GetPosition("got"), (Vec2{0.5f, 0}));
  EXPECT_EQ(h.host.GetNumber("calls"), 2);
  EXPECT_EQ(h.Depth(), 0);
}

// Checking depth 0 after each of a thousand failed calls catches a stack that grows by even one
// slot per failure; the text is the interpreter's own for calling nil.
TEST(ScriptHostCalls, AnUndefinedFunctionShowsTheBoxEveryTimeAndLeavesTheStackEmpty) {
  Host h("");
  for (int i = 0; i < 1000; ++i) {
    h.host.CallFunction("AddWall", 1.5, 2.5);
    ASSERT_EQ(h.Depth(), 0) << "after call " << i;
  }
  ASSERT_EQ(h.shown.size(), 1000u);
  EXPECT_EQ(h.shown.front(), "attempt to call a nil value");
  EXPECT_EQ(h.shown.back(), h.shown.front());
}

TEST(ScriptHostCalls, FailuresGiveAReadableTextWhateverTheErrorValue) {
  struct Case {
    const char* body;
    std::string expected;
  };
  // error with level 0 drops the position prefix, while the default level adds the script's path
  // and line. Non-string error values become an '(error object is a ... value)' text, except a
  // number, which reads as its digits.
  const Case cases[] = {
      {"error('no food here')", "world.lua:1: no food here"},
      {"error('plain', 0)", "plain"},
      {"error(42, 0)", "42"},
      {"error({code = 1})", "(error object is a table value)"},
      {"error()", "(error object is a nil value)"},
      {"error(true)", "(error object is a boolean value)"},
      {"error(print)", "(error object is a function value)"},
      {"local t = nil; t.x = 1", "world.lua:1: attempt to index local 't' (a nil value)"},
  };
  for (const Case& c : cases) {
    Host h(std::string("function Fail(a, b) ") + c.body + " end\n");
    h.host.CallFunction("Fail", 0, 0);
    h.host.CallFunction("Fail", 0, 0);
    ASSERT_EQ(h.shown.size(), 2u) << c.body;
    // Texts from the script begin with its path; compare what follows.
    std::string text = h.shown[0];
    const std::string path = h.file.Path();
    // rfind at position 0 tests for a prefix; when the text starts with the temp file's path, that
    // path is replaced by world.lua, so the expectations do not depend on where the file was
    // written.
    if (text.rfind(path, 0) == 0) text = "world.lua" + text.substr(path.size());
    EXPECT_EQ(text, c.expected) << c.body;
    EXPECT_EQ(h.shown[1], h.shown[0]);
    EXPECT_EQ(h.Depth(), 0);
  }
}

TEST(ScriptHostCalls, AFailedCallKeepsTheWorldGoing) {
  // The second of four calls raises, yet count reaches 4 and the box shows once, so calls go on
  // normally after a failure.
  Host h("count = 0\nfunction Update(dt) count = count + 1 if count == 2 then error('x') end end\n");
  for (int i = 0; i < 4; ++i) h.host.CallFunction("Update", 0.01, 0);
  EXPECT_EQ(h.shown.size(), 1u);
  EXPECT_EQ(h.host.GetNumber("count"), 4);
  EXPECT_EQ(h.Depth(), 0);
}

// Reads outside a protected call that meet a value that is not a table.
struct UnprotectedCase {
  const char* name;
  const char* script;
  void (*read)(ScriptHost&);
};

void ReadPair(ScriptHost& host) { host.GetPosition("p"); }
void ReadList(ScriptHost& host) {
  PositionList list;
  host.GetPositionList("l", list);
}

// Each case is expected to end the process from inside the read: the global, or an entry the size
// reaches, is not a table to read from.
const UnprotectedCase kUnprotectedCases[] = {
    {"undefined pair", "", ReadPair},
    {"pair is a number", "p = 4\n", ReadPair},
    {"pair is a string", "p = '3, 7'\n", ReadPair},
    {"undefined list", "", ReadList},
    {"list is a number", "l = 2\n", ReadList},
    {"list is a string", "l = 'size'\n", ReadList},
    {"entry is a string", "l = {size = 1, 'ab'}\n", ReadList},
    {"size 3 with two entries", "l = {size = 3, {1, 2}, {3, 4}}\n", ReadList},
    {"entry is a number", "l = {size = 2, {1, 2}, 5}\n", ReadList},
    {"size 1e300 with two entries", "l = {size = 1e300, {1, 2}, {3, 4}}\n", ReadList},
    {"size infinite", "l = {size = 1/0, {1, 2}}\n", ReadList},
};

TEST(ScriptHostReadsDeathTest, NotATableEndsTheProcessWithCodeOneAndNoMessage) {
  for (const UnprotectedCase& c : kUnprotectedCases) {
    SCOPED_TRACE(c.name);
    ScriptFile file(c.script);
    // The print after the read reaches stderr only if the read returns; an empty stderr with exit
    // code 1 shows the process ended inside the read without a message.
    EXPECT_EXIT(
        {
          ScriptHost host(PrintBox, file.Path());
          c.read(host);
          std::fprintf(stderr, "read returned");
        },
        testing::ExitedWithCode(1), testing::Eq(std::string()));
  }
}

// An atexit handler registered in the child prints its text, so seeing it shows the ending ran the
// normal exit path with its handlers.
TEST(ScriptHostReadsDeathTest, TheExitIsANormalOneThatRunsExitHandlers) {
  ScriptFile file("");
  EXPECT_EXIT(
      {
        std::atexit([] { std::fprintf(stderr, "exit handlers ran"); });
        ScriptHost host(PrintBox, file.Path());
        host.GetPosition("p");
      },
      testing::ExitedWithCode(1), testing::Eq(std::string("exit handlers ran")));
}

// With panic printing on, the same ending writes 'unprotected script error: ' followed by the
// error text and a newline, and still exits with 1.
TEST(ScriptHostReadsDeathTest, PanicPrintingWritesTheTextAndStillExitsWithOne) {
  ScriptFile file("l = {size = 3, {1, 2}, {3, 4}}\n");
  EXPECT_EXIT(
      {
        ScriptHost host(PrintBox, file.Path());
        host.SetPanicPrinting(true);
        PositionList list;
        host.GetPositionList("l", list);
      },
      testing::ExitedWithCode(1), "^unprotected script error: attempt to index a nil value\n$");

  // The __index metamethod raises a table, so the printed text has to come from a non-string error
  // value.
  ScriptFile tableError("p = setmetatable({}, {__index = function() error({}) end})\n");
  EXPECT_EXIT(
      {
        ScriptHost host(PrintBox, tableError.Path());
        host.SetPanicPrinting(true);
        host.GetPosition("p");
      },
      testing::ExitedWithCode(1),
      "^unprotected script error: \\(error object is a table value\\)\n$");
}

// Turning printing on and then off again leaves stderr empty, the same as never turning it on.
TEST(ScriptHostReadsDeathTest, PanicPrintingCanBeTurnedOffAgain) {
  ScriptFile file("");
  EXPECT_EXIT(
      {
        ScriptHost host(PrintBox, file.Path());
        host.SetPanicPrinting(true);
        host.SetPanicPrinting(false);
        host.GetPosition("p");
      },
      testing::ExitedWithCode(1), testing::Eq(std::string()));
}

}  // namespace
