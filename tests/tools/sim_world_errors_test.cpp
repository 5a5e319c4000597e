// What tendwell-sim says when a world fails: the world's own frames down to
// the line that caused it, the name the author meant, the Lua 5.0 habit
// behind it, and every file named whole.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "support/app_run.h"
#include "support/fixed_world.h"

namespace fs = std::filesystem;

namespace {

// One run of tendwell-sim for Expect to check: the world's files, the extra arguments, the exit
// status it must end with and the standard error it must print.
struct Case {
  // Handed to SCOPED_TRACE, so a failed expectation names the case it came from.
  const char* what;
  // Files of the world's folder, by path in it; the first is the world.
  std::vector<std::pair<std::string, std::string>> files;
  // Each argument is single-quoted and appended after the script path, in order.
  std::vector<std::string> arguments;
  // Compared with the status RunCommand reports. On a mismatch the captured error text is printed
  // with it.
  int exitCode;
  // All of standard error, with {dir} for the folder; a pattern when it
  // starts with ^.
  std::string expected;
  // Run from / with the world's absolute path, not from its folder.
  bool fromRoot = false;
};

// The number of the first line of text that holds needle, as text.
std::string LineOf(const std::string& text, const std::string& needle) {
  // The count is the newlines before the first match, plus one. A needle at the very start gives
  // "1"; one that follows two newlines gives "3". "(not found)" can never equal a line number, so
  // a needle that is not in the text makes the expected message mismatch instead of naming a wrong
  // line.
  const std::size_t at = text.find(needle);
  return at == std::string::npos ? "(not found)"
                                 : std::to_string(std::count(text.begin(), text.begin() + at, '\n') + 1);
}

// Wraps a word in single quotes so that spaces, such as those in the temporary folder's name, stay
// inside one shell word.
std::string Quoted(const std::string& word) { return "'" + word + "'"; }

// Writes the case's files into a fresh folder and runs tendwell-sim there through the shell. It
// keeps only standard error, cuts off a failed run's trailing replay and watch lines, and compares
// the rest exactly or as a pattern.
void Expect(const Case& c) {
  SCOPED_TRACE(c.what);
  // The pid keeps test processes that run at once out of each other's folders. The space in the
  // name makes every command the test builds depend on quoting.
  const fs::path folder = fs::path(testing::TempDir()) / ("tendwell errors " + std::to_string(getpid()));
  // Clears anything left by an earlier run with the same pid, so only this case's files are
  // present.
  fs::remove_all(folder);
  for (const auto& [path, text] : c.files) {
    // Paths such as lib/helpers.lua or the long drafts/... folders need their directories made
    // before the file can be written.
    fs::create_directories((folder / path).parent_path());
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the simulator runs.
    std::ofstream(folder / path) << text;
  }
  // The first file is the world, so every case needs at least one file.
  const std::string world = c.files.front().first;
  // Adjacent literals join with TENDWELL_BINARY_DIR into one string before the + applies. From /
  // the world is passed by its absolute path. Otherwise the run starts in the folder with a
  // relative path, which is why most expected messages say world.lua.
  std::string command = c.fromRoot ? "cd / && " TENDWELL_BINARY_DIR "/tendwell-sim --script " +
                                         Quoted((folder / world).string())
                                   : "cd " + Quoted(folder.string()) + " && " TENDWELL_BINARY_DIR
                                     "/tendwell-sim --script " + Quoted(world);
  for (const std::string& argument : c.arguments) command += " " + Quoted(argument);
  int status = 0;
  // The order of the redirections matters: 2>&1 first points standard error at the captured
  // output, then >/dev/null drops standard output. The result is that err holds standard error
  // alone.
  std::string err = RunCommand(command + " 2>&1 >/dev/null", &status);
  EXPECT_EQ(status, c.exitCode) << err;
  // A failed run's last lines, its replay and the viewer's watch command,
  // are tested apart.
  if (const std::size_t watch = err.rfind("\nwatch: "); watch != std::string::npos) {
    // Erasing from watch + 1 keeps the newline that ends the line before. For example,
    // "...traceback\nreplay: X\nwatch: Y\n" becomes "...traceback\nreplay: X\n".
    err.erase(watch + 1);
    // The backward search starts before the final newline. The replay line is dropped only when it
    // is the last line, which turns the example above into "...traceback\n".
    if (const std::size_t replay = err.rfind("\nreplay: ", err.size() - 2);
        replay != std::string::npos && err.find('\n', replay + 1) == err.size() - 1) {
      err.erase(replay + 1);
    }
  }
  // {dir} becomes the absolute folder. Only the from-root case uses it, where the world is named
  // by its whole path.
  const std::string expected = std::regex_replace(c.expected, std::regex("\\{dir\\}"), folder.string());
  // A leading ^ marks a pattern and also anchors it at the start. A pattern with no $ only has to
  // match a prefix, so a checker's frame details and replay command can be anything.
  if (!expected.empty() && expected.front() == '^') {
    EXPECT_TRUE(std::regex_search(err, std::regex(expected))) << err;
  } else {
    EXPECT_EQ(err, expected);
  }
  fs::remove_all(folder);
}

TEST(WorldRunnerErrors, AnErrorInLibNamesTheWorldsLineThatCalledIt) {
  // The expected text "attempt to index local 'p' (a nil value)" requires waterpos to be nil when
  // Place runs.
  const std::string helpers = "local M = {}\nfunction M.Place(p) return p[1] + p[2] end\nreturn M\n";
  const std::string inUpdate = FixedWorldScript() + "local helpers = require 'helpers'\nfunction Update(dt)\n"
                                                    "  helpers.Place(waterpos)\nend\n";
  // The call runs at load time, so the message has no frame or "Update failed" and the traceback
  // ends in the main chunk.
  const std::string atLoad = FixedWorldScript() + "local helpers = require 'helpers'\nhelpers.Place(waterpos)\n";
  // The failure comes from the world's own line, so there is no lib/ frame, and the expected text
  // has no traceback.
  const std::string own = FixedWorldScript() + "function Update(dt)\n  error('boom')\nend\n";
  const std::string raised = "lib/helpers.lua:2: attempt to index local 'p' (a nil value)";
  const Case cases[] = {
      {"in Update", {{"world.lua", inUpdate}, {"lib/helpers.lua", helpers}}, {}, 1,
       "tendwell-sim: frame 1: Update failed: " + raised + "\nstack traceback:\n\tlib/helpers.lua:2: in function "
       "'Place'\n\tworld.lua:" + LineOf(inUpdate, "helpers.Place") + ": in function 'Update'\n"},
      {"while the world loads", {{"world.lua", atLoad}, {"lib/helpers.lua", helpers}}, {}, 1,
       "tendwell-sim: " + raised + "\nstack traceback:\n\tlib/helpers.lua:2: in function 'Place'\n\tworld.lua:" +
           LineOf(atLoad, "helpers.Place") + ": in main chunk\n"},
      {"in the checker, before the replay line", {{"world.lua", inUpdate}, {"lib/helpers.lua", helpers}},
       {"--check"}, 1,
       "^tendwell-sim: check failed at frame 1 \\(.*\\): Update failed: lib/helpers\\.lua:2: attempt to index "
       "local 'p' \\(a nil value\\)\nstack traceback:\n\tlib/helpers\\.lua:2: in function 'Place'\n\tworld\\.lua:" +
           LineOf(inUpdate, "helpers.Place") + ": in function 'Update'\nreplay: "},
      // One frame, which the message names already: nothing more.
      {"in the world's own line", {{"world.lua", own}}, {}, 1,
       "tendwell-sim: frame 1: Update failed: world.lua:" + LineOf(own, "error(") + ": boom\n"},
  };
  for (const Case& c : cases) Expect(c);
}

// A failed run's replay line, pasted as it stands in any folder, runs the
// same world with the same settings, placements and seed, and fails the
// same way; a world in a folder whose name is shell syntax runs no command.
TEST(WorldRunnerErrors, AFailedRunsReplayLineRunsItAgainFromAnyFolder) {
  // The quote and the $(touch made) in the folder's name would create a file named made if any
  // command used the name unquoted. That is why the name is passed through ShellWord rather than
  // Quoted.
  const fs::path folder = fs::path(testing::TempDir()) / ("it's $(touch made) " + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  // With --set LIMIT=103, the one placement adds 100 and each Update adds 1. Frames reaches 104 in
  // frame 4, giving "past 103 at 104, " followed by a draw that depends on the seed.
  std::ofstream(folder / "world.lua") << FixedWorldScript()
                                      << "LIMIT = 0\nlocal frames = 0\nfunction AddFood(x, z) frames = frames + 100 end\n"
                                         "function Update(dt)\n  frames = frames + 1\n"
                                         "  if frames > LIMIT then error('past ' .. LIMIT .. ' at ' .. frames .. ', ' .. math.random(1000)) end\n"
                                         "end\n";
  const std::string run = "cd " + ShellWord(folder.string()) + " && " TENDWELL_BINARY_DIR
                          "/tendwell-sim --summary --script world.lua --set LIMIT=103 --place food@4.5,4.5@0.02 --seed 9";
  int status = 0;
  const std::string err = RunCommand(run + " 2>&1 >/dev/null", &status);
  // ASSERT rather than EXPECT, because everything after this needs a failed run's replay line.
  ASSERT_EQ(status, 1) << err;
  ASSERT_NE(err.find("past 103 at 104, "), std::string::npos) << err;
  const std::size_t at = err.find("\nreplay: ");
  ASSERT_NE(at, std::string::npos) << err;
  // The offset 9 skips "\nreplay: ", and the length runs to that line's newline.
  const std::string replay = err.substr(at + 9, err.find('\n', at + 1) - at - 9);
  // The replay runs from /, so it can only work if it names the world and the simulator by paths
  // that hold from anywhere.
  const std::string again = RunCommand("cd / && " + replay + " 2>&1 >/dev/null", &status);
  EXPECT_EQ(status, 1) << replay;
  // The same failure at the same frame with the same draw; the world is
  // named by its whole path now.
  const auto failure = [](const std::string& text) { return text.substr(std::min(text.find(": past"), text.size())); };
  EXPECT_EQ(failure(again), failure(err)) << replay;
  EXPECT_NE(again.find("tendwell-sim: frame 4: Update failed: "), std::string::npos) << again;
  EXPECT_FALSE(fs::exists(folder / "made"));
  // The replay ran from /, so a command smuggled in by the folder's name would have left its file
  // there.
  EXPECT_FALSE(fs::exists("/made"));
  fs::remove_all(folder);
}

TEST(WorldRunnerErrors, AnUndefinedGlobalGetsTheNearestNameTheWorldSets) {
  const std::string rsie = FixedWorldScript() + "HUNGER_RISE = 0.01\nfunction Update(dt)\n"
                                                "  hunger = hunger + HUNGER_RSIE * dt\nend\n";
  // The swap moves the agent's position into playerpos and leaves playerPos nil, so the only
  // difference between the set name and the read name is case.
  const std::string lowerCase = FixedWorldScript() + "playerpos, playerPos = playerPos, nil\nfunction Update(dt)\n"
                                                     "  playerPos[1] = playerPos[1] + dt\nend\n";
  // A call looks among the functions: the number UpdateNedes is as near.
  const std::string call = FixedWorldScript() + "function UpdateNeeds(dt) end\nUpdateNedes = 1\n"
                                                "function Update(dt)\n  UpdateNeds(dt)\nend\n";
  // zzqx is near no name the world sets, so the message gets no suggestion.
  const std::string far = FixedWorldScript() + "function Update(dt)\n  hunger = hunger + zzqx\nend\n";
  const Case cases[] = {
      {"HUNGER_RSIE", {{"world.lua", rsie}}, {}, 1,
       "tendwell-sim: frame 1: Update failed: world.lua:" + LineOf(rsie, "HUNGER_RSIE") +
           ": attempt to perform arithmetic on global 'HUNGER_RSIE' (a nil value) (did you mean HUNGER_RISE?)\n"},
      {"case alone", {{"world.lua", lowerCase}}, {}, 1,
       "tendwell-sim: frame 1: Update failed: world.lua:" + LineOf(lowerCase, "playerPos[1] =") +
           ": attempt to index global 'playerPos' (a nil value) (did you mean playerpos? the world sets playerpos "
           "and reads playerPos: Lua tells the two apart by case)\n"},
      {"a function for a call", {{"world.lua", call}}, {}, 1,
       "tendwell-sim: frame 1: Update failed: world.lua:" + LineOf(call, "UpdateNeds(") +
           ": attempt to call global 'UpdateNeds' (a nil value) (did you mean UpdateNeeds?)\n"},
      {"nothing near", {{"world.lua", far}}, {}, 1,
       "tendwell-sim: frame 1: Update failed: world.lua:" + LineOf(far, "zzqx") +
           ": attempt to perform arithmetic on global 'zzqx' (a nil value)\n"},
  };
  for (const Case& c : cases) Expect(c);
}

TEST(WorldRunnerErrors, ACallThatFindsNoFunctionSaysSoWhereverItFails) {
  // Update clears itself during frame 1, so frame 2 finds no function. The lowercase update is the
  // name that gets suggested.
  const std::string gone = FixedWorldScript() + "function Update(dt) Update = nil end\nfunction update(dt) end\n";
  // AddFood removes itself on its first call, so the second placement finds nothing. The frame
  // number is left to the pattern because it depends on when the 0.5 s placement lands.
  const std::string placement = FixedWorldScript() + "function AddFood(x, z) AddFood = nil end\n";
  const Case cases[] = {
      {"Update, in the runner", {{"world.lua", gone}}, {}, 1,
       "tendwell-sim: frame 2: the world defines no function Update (did you mean update?)\n"},
      {"Update, in the checker", {{"world.lua", gone}}, {"--check"}, 1,
       "^tendwell-sim: check failed at frame 2 \\(.*\\): the world defines no function Update \\(did you mean "
       "update\\?\\)\nreplay: "},
      {"a placement", {{"world.lua", placement}}, {"--place", "food@3,3@0", "--place", "food@4,4@0.5"}, 1,
       "^tendwell-sim: frame [0-9]+: the world defines no function AddFood\n$"},
  };
  for (const Case& c : cases) Expect(c);
}

TEST(WorldRunnerErrors, AForLoopOverATableGetsTheHintWhateverNameLuaGivesIt) {
  // The constructor sits on one line. The expected message shows Lua naming the call after bedPos,
  // and the hint quotes the loop as it is written.
  const std::string constructor = FixedWorldScript() + "function Update(dt)\n"
                                                       "  for _, p in { fridgePos, sinkPos, bedPos } do end\nend\n";
  // Spread over several lines, the call gets no name from Lua. The hint still rebuilds the list on
  // a single line.
  const std::string spread = FixedWorldScript() + "function Update(dt)\n  for _, p in {\n    fridgePos,\n"
                                                  "    sinkPos } do\n  end\nend\n";
  // The table called is the loop's value, not its list.
  const std::string body = FixedWorldScript() + "local handlers = { {} }\nfunction Update(dt)\n"
                                                "  for _, f in pairs(handlers) do f() end\nend\n";
  const Case cases[] = {
      {"a table constructor", {{"world.lua", constructor}}, {}, 1,
       "tendwell-sim: frame 1: Update failed: world.lua:" + LineOf(constructor, "for _") +
           ": attempt to call global 'bedPos' (a table value) (hint: Lua 5.0 let a for loop walk a table as "
           "'for _, p in { fridgePos, sinkPos, bedPos } do'; Lua 5.1 needs 'for _, p in pairs({ fridgePos, "
           "sinkPos, bedPos }) do')\n"},
      {"a list over lines", {{"world.lua", spread}}, {}, 1,
       "tendwell-sim: frame 1: Update failed: world.lua:" + LineOf(spread, "for _") +
           ": attempt to call a table value (hint: Lua 5.0 let a for loop walk a table as 'for _, p in { "
           "fridgePos, sinkPos } do'; Lua 5.1 needs 'for _, p in pairs({ fridgePos, sinkPos }) do')\n"},
      {"a table called in the body", {{"world.lua", body}}, {}, 1,
       "tendwell-sim: frame 1: Update failed: world.lua:" + LineOf(body, "for _") +
           ": attempt to call local 'f' (a table value)\n"},
  };
  for (const Case& c : cases) Expect(c);
}

TEST(WorldRunnerErrors, APositionKeyedXAndZIsABreachWithAHint) {
  // Each placement appends an entry keyed x and z, which the runner checks after frame 1.
  const std::string placed = FixedWorldScript() + "function AddFood(x, z)\n  foodPos.size = foodPos.size + 1\n"
                                                  "  foodPos[foodPos.size] = { x = x, z = z }\nend\n";
  // The last two cases exit 0 with empty error output. An entry passes when [1] and [2] are
  // present beside x and z, or when a metatable supplies them: __index returns k * 3, which gives
  // 3 and 6.
  const Case cases[] = {
      {"a placed entry, in the runner", {{"world.lua", placed}}, {"--seconds", "1", "--place", "food@3,4@0"}, 1,
       "tendwell-sim: frame 1: foodPos[1] is { x = 3, z = 4 }, but the viewer reads [1] and [2] and draws it at "
       "(0, 0) (hint: write { 3, 4 })\n"},
      {"an entry, in the checker", {{"world.lua", FixedWorldScript() + "wallPos = { size = 1, { x = 5, z = 6 } }\n"}},
       {"--check"}, 1,
       "^tendwell-sim: check failed at frame 1 \\(.*\\): wallPos\\[1\\] is \\{ x = 5, z = 6 \\}, but the viewer "
       "reads \\[1\\] and \\[2\\] and draws it at \\(0, 0\\) \\(hint: write \\{ 5, 6 \\}\\)\nreplay: "},
      {"a pair, in the checker", {{"world.lua", FixedWorldScript() + "fridgePos = { x = 3, z = 3 }\n"}},
       {"--check"}, 1, "^tendwell-sim: check failed at frame 1 \\(.*\\): fridgePos is \\{ x = 3, z = 3 \\}, but"},
      {"x and z beside 1 and 2", {{"world.lua", FixedWorldScript() + "foodPos = { size = 1, { 3, 4, x = 3, z = 4 } }\n"}},
       {"--seconds", "1"}, 0, ""},
      {"an entry whose metatable gives [1] and [2]",
       {{"world.lua", FixedWorldScript() + "foodPos = { size = 1, setmetatable({ x = 1 }, { __index = function(_, k) "
                                           "return k * 3 end }) }\n"}},
       {"--seconds", "1"}, 0, ""},
  };
  for (const Case& c : cases) Expect(c);
}

TEST(WorldRunnerErrors, AWorldInALongPathIsNamedWhole) {
  // Past the interpreter's 60 characters, which keeps a name's end only.
  const std::string folder = "drafts/an_orchard_with_a_name_long_enough/that_lua_would_cut_it/";
  const std::string rows = "local M = {}\nfunction M.Plant(row) return row.trees end\nreturn M\n";
  const std::string orchard = FixedWorldScript() + "local rows = require 'rows'\nfunction Update(dt)\n"
                                                   "  rows.Plant(nil)\nend\n";
  const std::string boom = FixedWorldScript() + "function Update(dt)\n  error('boom')\nend\n";
  // Only the last case runs from /, and it expects the whole absolute path where the others expect
  // the relative one.
  const Case cases[] = {
      {"a world and its lib/", {{folder + "orchard.lua", orchard}, {folder + "lib/rows.lua", rows}}, {}, 1,
       "tendwell-sim: frame 1: Update failed: " + folder + "lib/rows.lua:2: attempt to index local 'row' (a nil "
       "value)\nstack traceback:\n\t" + folder + "lib/rows.lua:2: in function 'Plant'\n\t" + folder +
           "orchard.lua:" + LineOf(orchard, "rows.Plant") + ": in function 'Update'\n"},
      {"a world that does not compile", {{folder + "orchard.lua", "x = = 1\n"}}, {}, 1,
       "tendwell-sim: " + folder + "orchard.lua:1: unexpected symbol near '='\n"},
      {"a lib/ file that does not compile", {{folder + "orchard.lua", "require 'rows'\n"},
                                             {folder + "lib/rows.lua", "x = = 1\n"}}, {}, 1,
       "tendwell-sim: error loading module 'rows' from file '" + folder + "lib/rows.lua':\n\t" + folder +
           "lib/rows.lua:1: unexpected symbol near '='\nstack traceback:\n\t" + folder +
           "orchard.lua:1: in main chunk\n"},
      {"from another folder", {{folder + "orchard.lua", boom}}, {}, 1,
       "tendwell-sim: frame 1: Update failed: {dir}/" + folder + "orchard.lua:" + LineOf(boom, "error(") +
           ": boom\n", true},
  };
  for (const Case& c : cases) Expect(c);
}

// A NUL in an error text ends a C string: the runner writes it \0, and the
// text after it, down to the traceback, is all there.
TEST(WorldRunnerErrors, AnErrorTextWithANulIsWrittenWhole) {
  // The C++ text holds a backslash and 0, which Lua reads as a NUL byte inside the message. The
  // expected output shows that byte written back as the two characters \0.
  const std::string inUpdate = FixedWorldScript() + "function Update(dt)\n  error('before\\0after')\nend\n";
  // Level 0 makes error add no position, so the message itself starts with the NUL. The traceback
  // still names the line in the main chunk.
  const std::string atLoad = FixedWorldScript() + "error('\\0at load\\0', 0)\n";
  const Case cases[] = {
      {"in Update", {{"world.lua", inUpdate}}, {}, 1,
       "tendwell-sim: frame 1: Update failed: world.lua:" + LineOf(inUpdate, "error(") + ": before\\0after\n"},
      {"while the world loads", {{"world.lua", atLoad}}, {}, 1,
       "tendwell-sim: \\0at load\\0\nstack traceback:\n\tworld.lua:" + LineOf(atLoad, "error(") +
           ": in main chunk\n"},
  };
  for (const Case& c : cases) Expect(c);
}

}  // namespace
