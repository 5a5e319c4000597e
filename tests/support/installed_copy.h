#pragma once
// The build installed as a user installs it (cmake --install --prefix P),
// into a temporary prefix that is then copied to a second temporary folder
// and removed, so that nothing in the copy can lean on where it was
// installed; the copy is removed at the end.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

class InstalledCopy {
public:
  InstalledCopy();
  ~InstalledCopy();
  InstalledCopy(const InstalledCopy&) = delete;
  InstalledCopy& operator=(const InstalledCopy&) = delete;

  // Whether the install and the copy worked; Log() says what happened.
  bool Ready() const { return ready; }
  const std::string& Log() const { return log; }

  // The copy's prefix, its programs' folder (bin/) and its data tree
  // (share/tendwell/).
  const std::filesystem::path& Prefix() const { return prefix; }
  std::filesystem::path Programs() const { return prefix / "bin"; }
  std::filesystem::path Tree() const { return prefix / "share" / "tendwell"; }

private:
  std::filesystem::path top;
  std::filesystem::path prefix;
  bool ready = false;
  std::string log;
};

// A suite of tests on one installed copy, made before its first test and
// removed after its last.
class InstalledCopyTest : public testing::Test {
protected:
  static void SetUpTestSuite() { copy = new InstalledCopy(); }
  static void TearDownTestSuite() {
    delete copy;
    copy = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(copy->Ready()) << copy->Log(); }

  static inline InstalledCopy* copy = nullptr;
};

// The text files under folder that name the source or the build tree, one
// path a line; empty when none does. Binary files (a program's compiled-in
// fallback paths) are not read.
std::string FilesNamingTheTrees(const std::filesystem::path& folder);
