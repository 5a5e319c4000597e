/*
 * Tests how the platform layer decides whether a program runs from an installed tree, which is a
 * prefix holding bin/ and share/tendwell/Data/. Each test builds a throwaway prefix with Prefix.
 * It then asks InstalledTreeOfProgram, InstalledTreeOf, HomeInstalledTree or OwnInstalledTree, and
 * checks the programs and data folders reported, or that none is reported.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

// A prefix of the test's own: bin/ and share/tendwell/Data/ as an install
// makes them, removed at the end.
class Prefix {
public:
  // The process id keeps concurrent test runs apart, and the removal first clears anything already
  // at that path.
  Prefix() : path(fs::temp_directory_path() / ("tendwell-prefix-" + std::to_string(getpid()))) {
    fs::remove_all(path);
    fs::create_directories(path / "bin");
    fs::create_directories(path / "share/tendwell/Data");
  }
  ~Prefix() { fs::remove_all(path); }
  fs::path path;
};

TEST(InstalledTree, ProgramPathIsThisTestProgram) {
  const std::string self = ProgramPath();
  EXPECT_TRUE(fs::path(self).is_absolute()) << self;
  EXPECT_EQ(fs::path(self).filename(), "platform_tests");
}

TEST(InstalledTree, AProgramInTheBinFolderOfAPrefixWithDataIsInstalled) {
  const Prefix prefix;
  // Only the folders are made and the program file itself is never created, yet the tree is still
  // found.
  const auto tree = InstalledTreeOfProgram((prefix.path / "bin/tendwell-sim").string());
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->programs, (prefix.path / "bin").string());
  EXPECT_EQ(tree->data, (prefix.path / "share/tendwell").string());
  // The same through the prefix itself, also written with a trailing slash.
  const auto same = InstalledTreeOf(prefix.path.string() + "/");
  ASSERT_TRUE(same);
  EXPECT_EQ(same->data, tree->data);
}

TEST(InstalledTree, ABuildFolderOrAnotherFolderIsNot) {
  const Prefix prefix;
  fs::create_directories(prefix.path / "build");
  // A folder not named bin, a bare name with no folder, and a program in the root folder are all
  // refused, even with Data/ present.
  EXPECT_FALSE(InstalledTreeOfProgram((prefix.path / "build/tendwell-sim").string()));
  EXPECT_FALSE(InstalledTreeOfProgram((prefix.path / "share/tendwell/tendwell-sim").string()));
  EXPECT_FALSE(InstalledTreeOfProgram("tendwell-sim"));
  EXPECT_FALSE(InstalledTreeOfProgram("/tendwell-sim"));
  // Without Data/ the tree is not there.
  fs::remove_all(prefix.path / "share/tendwell/Data");
  EXPECT_FALSE(InstalledTreeOfProgram((prefix.path / "bin/tendwell-sim").string()));
  EXPECT_FALSE(InstalledTreeOf(""));
}

TEST(InstalledTree, TendwellHomeNamesAPrefix) {
  const Prefix prefix;
  const char* before = getenv("TENDWELL_HOME");
  const std::string saved = before == nullptr ? "" : before;
  setenv("TENDWELL_HOME", prefix.path.c_str(), 1);
  const auto tree = HomeInstalledTree();
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->programs, (prefix.path / "bin").string());
  // An empty value, or a path naming the bin folder instead of the prefix, gives no tree, and
  // neither does an unset variable.
  setenv("TENDWELL_HOME", "", 1);
  EXPECT_FALSE(HomeInstalledTree());
  setenv("TENDWELL_HOME", (prefix.path / "bin").c_str(), 1);
  EXPECT_FALSE(HomeInstalledTree());
  unsetenv("TENDWELL_HOME");
  EXPECT_FALSE(HomeInstalledTree());
  // This test program is in the build folder: not installed.
  EXPECT_FALSE(OwnInstalledTree());
  if (before != nullptr) setenv("TENDWELL_HOME", saved.c_str(), 1);
}

}  // namespace
