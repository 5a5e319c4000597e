// Every #include of the product folders, read against the table of what each
// layer may use. The build already refuses most edges back up (each layer's
// include path holds only what it links); this catches the spellings it
// cannot: a relative path ("../app/..."), and system headers such as GLUT's,
// which every layer's include path can reach.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The system libraries a layer may have to ask for; any other system header
// (the C and C++ libraries, POSIX) is open to every layer.
struct SystemFamily {
  std::string_view name;
  std::string_view prefix;  // of the path in <...>
};
constexpr SystemFamily kFamilies[] = {
    {"glut", "GL/freeglut"}, {"glut", "GL/glut"}, {"glu", "GL/glu."},  {"glx", "GL/glx"},
    {"gl", "GL/"},           {"x11", "X11/"},     {"fltk", "FL/"},     {"lua", "lua.h"},
    {"lua", "lauxlib.h"},    {"lua", "lualib.h"},
};

struct LayerRule {
  std::string_view folder;
  std::vector<std::string_view> layers;    // our folders it may include, itself among them
  std::vector<std::string_view> families;  // system libraries it may include
};

// Who may use whom (docs/architecture.md draws the same graph).
const std::vector<LayerRule> kLayerRules = {
    {"common", {"common"}, {}},
    {"platform", {"platform"}, {"x11", "fltk"}},
    {"gl", {"gl"}, {"gl", "glu"}},
    {"camera", {"camera", "common"}, {"gl", "glu"}},
    {"render", {"render", "common"}, {"gl", "glu", "glut"}},
    {"texture", {"texture", "gl"}, {"gl", "glu"}},
    {"script", {"script", "common"}, {"lua"}},
    {"sim", {"sim", "script", "platform", "common"}, {"lua"}},
    {"app",
     {"app", "render", "script", "camera", "texture", "platform", "gl", "common"},
     {"gl", "glu", "glut"}},
};

const LayerRule* RuleFor(std::string_view folder) {
  for (const LayerRule& rule : kLayerRules) {
    if (rule.folder == folder) return &rule;
  }
  return nullptr;
}

bool Contains(const std::vector<std::string_view>& list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// What one include line asks for, in the words of a broken rule, or nothing
// when the layer may have it. folder is the including file's layer, file its
// path from the repository root.
std::optional<std::string> Breach(std::string_view folder, const fs::path& file,
                                  const std::string& line) {
  static const std::regex include(R"(^\s*#\s*include\s*([<"])([^">]+)[">])");
  std::smatch match;
  if (!std::regex_search(line, match, include)) return std::nullopt;
  const LayerRule& rule = *RuleFor(folder);
  const std::string target = match[2];
  if (match[1] == "<") {
    for (const SystemFamily& family : kFamilies) {
      if (target.rfind(family.prefix, 0) != 0) continue;
      if (Contains(rule.families, family.name)) return std::nullopt;
      return std::string(family.name) + " (<" + target + ">)";
    }
    return std::nullopt;
  }
  // "layer/file.h" from a layer's include root, or a path relative to the file.
  fs::path resolved = fs::path(target);
  const std::string first = resolved.begin()->string();
  if (first == "." || first == "..") {
    resolved = (file.parent_path() / target).lexically_normal();
  } else if (RuleFor(first) == nullptr) {
    resolved = file.parent_path() / target;
  }
  const std::string layer = resolved.begin()->string();
  if (Contains(rule.layers, layer)) return std::nullopt;
  return "the " + layer + " folder (\"" + target + "\")";
}

TEST(LayerRules, TheCheckSeesABreachHoweverItIsSpelt) {
  struct Case {
    std::string_view folder;
    const char* file;
    const char* line;
    bool breach;
  };
  const Case cases[] = {
      {"render", "render/hud.cpp", "#include \"app/shell.h\"", true},
      {"render", "render/hud.cpp", "#include \"../app/frame_limit.h\"", true},
      {"render", "render/hud.cpp", "  #  include   \"../app/frame_limit.h\"", true},
      {"render", "render/hud.cpp", "#include \"../render/./../app/shell.h\"", true},
      {"camera", "camera/camera.cpp", "#include <GL/freeglut.h>", true},
      {"camera", "camera/camera.cpp", "#include <GL/glut.h>", true},
      {"script", "script/script_host.cpp", "#include <GL/gl.h>", true},
      {"texture", "texture/bmp_image.cpp", "#include \"../script/script_host.h\"", true},
      {"render", "render/hud.cpp", "#include <GL/freeglut.h>", false},
      {"render", "render/hud.cpp", "#include \"common/world_state.h\"", false},
      {"render", "render/hud.cpp", "#include \"hud.h\"", false},
      {"render", "render/hud.cpp", "#include \"../common/vector.h\"", false},
      {"script", "script/script_host.cpp", "#include <lua.h>", false},
      {"camera", "camera/camera.cpp", "#include <cmath>", false},
      {"camera", "camera/camera.cpp", "// #include nothing", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Breach(c.folder, c.file, c.line).has_value(), c.breach) << c.line << " in " << c.file;
  }
}

TEST(LayerRules, EveryIncludeOfTheProductFoldersKeepsItsLayersRule) {
  const fs::path root = TENDWELL_SOURCE_DIR;
  std::vector<std::string> breaches;
  int files = 0;
  for (const LayerRule& rule : kLayerRules) {
    ASSERT_TRUE(fs::is_directory(root / rule.folder)) << rule.folder;
    for (const auto& entry : fs::recursive_directory_iterator(root / rule.folder)) {
      const std::string extension = entry.path().extension().string();
      if (extension != ".cpp" && extension != ".h") continue;
      ++files;
      const fs::path file = entry.path().lexically_relative(root);
      std::ifstream in(entry.path());
      std::string line;
      for (int number = 1; std::getline(in, line); ++number) {
        if (auto breach = Breach(rule.folder, file, line)) {
          breaches.push_back(file.string() + ":" + std::to_string(number) + ": the " +
                             std::string(rule.folder) + " layer may not include " + *breach);
        }
      }
    }
  }
  EXPECT_GT(files, 0);
  for (const std::string& breach : breaches) ADD_FAILURE() << breach;
}

}  // namespace
