#include "sim/world_traceback.h"

#include <algorithm>
#include <cstring>
#include <regex>
#include <vector>

extern "C" {
#include <lua.h>
}

namespace {

// A Lua function of the world's: not a C function, nor the prelude, whose
// chunk name starts with '='.
bool IsWorldFrame(const lua_Debug& ar) {
  return (std::strcmp(ar.what, "Lua") == 0 || std::strcmp(ar.what, "main") == 0) && ar.source[0] != '=';
}

// Cut to size if it must be; never allocates.
void CopyText(char* out, std::size_t size, const char* text) {
  std::strncpy(out, text != nullptr ? text : "", size - 1);
  out[size - 1] = '\0';
}

std::string Place(const WorldFrame& frame) { return std::string(frame.source) + ":" + std::to_string(frame.line); }

// As Lua's own traceback names a function, and the outermost one, which the
// host called, by the name the host called it by.
std::string FunctionName(const WorldFrame& frame, bool outermost, const char* called) {
  if (frame.main) return "in main chunk";
  if (frame.name[0] != '\0') return std::string("in function '") + frame.name + "'";
  if (outermost && called != nullptr) return std::string("in function '") + called + "'";
  return "in function <" + std::string(frame.source) + ":" + std::to_string(frame.defined) + ">";
}

}  // namespace

// Runs inside the error, so it holds no C++ object with a destructor and
// calls nothing that can raise.
int KeepWorldFrames(lua_State* state) {
  WorldFrames& frames = *static_cast<WorldFrames*>(lua_touserdata(state, lua_upvalueindex(1)));
  lua_Debug ar;
  int total = 0;
  for (int level = 1; lua_getstack(state, level, &ar) != 0; ++level) {   /* level 0 is this handler */
    if (lua_getinfo(state, "S", &ar) != 0 && IsWorldFrame(ar)) ++total;
  }
  frames.count = 0;
  frames.total = total;
  int seen = 0;
  for (int level = 1; lua_getstack(state, level, &ar) != 0; ++level) {
    if (lua_getinfo(state, "Sln", &ar) == 0 || !IsWorldFrame(ar)) continue;
    const int index = seen++;
    if (index >= WorldFrames::kInnermost && index < total - WorldFrames::kOutermost) continue;
    WorldFrame& frame = frames.kept[frames.count++];
    CopyText(frame.source, sizeof frame.source, ar.source[0] == '@' ? ar.source + 1 : ar.short_src);
    CopyText(frame.name, sizeof frame.name, ar.name);
    frame.line = ar.currentline;
    frame.defined = ar.linedefined;
    frame.main = std::strcmp(ar.what, "main") == 0;
  }
  return 1;                                         /* the error value, as it came */
}

std::string WithWholeNames(const std::string& message, const WorldFrames& frames,
                           const std::string& scriptPath) {
  std::vector<std::string> files{scriptPath};
  for (int i = 0; i < frames.count; ++i) files.emplace_back(frames.kept[i].source);
  static const std::regex kRequired("from file '([^'\n]+)'");
  for (std::sregex_iterator it(message.begin(), message.end(), kRequired), end; it != end; ++it) {
    files.push_back((*it)[1].str());
  }
  // The interpreter keeps the end of a long chunk name behind "...".
  static const std::regex kCut("\\.\\.\\.([^\n]*?):[0-9]+:");
  std::string whole;
  std::size_t from = 0;
  for (std::sregex_iterator it(message.begin(), message.end(), kCut), end; it != end; ++it) {
    const std::string tail = (*it)[1].str();
    const auto file = std::find_if(files.begin(), files.end(), [&](const std::string& f) {
      return f.size() > tail.size() && f.ends_with(tail);
    });
    if (file == files.end()) continue;
    const auto at = static_cast<std::size_t>(it->position());
    whole += message.substr(from, at - from) + *file;
    from = at + 3 + tail.size();
  }
  return whole + message.substr(from);
}

std::string Traceback(const std::string& message, const WorldFrames& frames, const char* called) {
  if (frames.count == 0) return "";
  if (frames.count == 1 && message.starts_with(Place(frames.kept[0]) + ":")) return "";
  std::string text = "\nstack traceback:";
  for (int i = 0; i < frames.count; ++i) {
    if (i == WorldFrames::kInnermost && frames.total > frames.count) {
      text += "\n\t... (" + std::to_string(frames.total - frames.count) + " frames left out)";
    }
    const WorldFrame& frame = frames.kept[i];
    text += "\n\t" + Place(frame) + ": " + FunctionName(frame, i == frames.count - 1, called);
  }
  return text;
}
