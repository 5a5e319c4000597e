/*
 * Reads the metrics a world publishes and its done flag through raw accesses, and checks metrics
 * against the rules: string keys that are Lua names, finite number values, and optionally the same
 * names as a declared list. ReadMetrics fetches the global and hands a table to ReadTable, which
 * walks it with lua_next and stops at the first breach. ReadMetrics then sorts by name and
 * compares the names with declared; MetricList formats name lists for its message. Each path pops
 * what it pushed.
 */
#include "script/world_metrics.h"

#include <algorithm>
#include <cmath>

#include "script/raw_state.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

bool IsLuaName(const char* text, std::size_t length) {
  // ASCII only: 'fruit_spoiled' passes, while '2x', 'a-b' and an empty key fail.
  const auto letter = [](char c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (length == 0 || !letter(text[0])) return false;
  return std::all_of(text, text + length, [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

// Reads the table on top into metrics; the first breach, else nothing.
// Leaves the stack as it found it.
std::optional<std::string> ReadTable(lua_State* state, std::vector<Metric>& metrics) {
  // nil starts the walk; once a key is pushed the table sits at -2, and lua_next replaces the key
  // with the next key and value.
  lua_pushnil(state);
  while (lua_next(state, -2) != 0) {               /* metrics, key, value */
    // The key's type is checked before lua_tolstring, which would turn a number key into a string
    // in place and break lua_next.
    if (lua_type(state, -2) != LUA_TSTRING) {
      const std::string type = lua_typename(state, lua_type(state, -2));
      lua_pop(state, 2);                           /* drop key and value */
      return "metrics has a " + type + " key; its keys are names, as metrics.fruit_spoiled";
    }
    std::size_t length = 0;
    const char* key = lua_tolstring(state, -2, &length);  // a string: no conversion
    std::string name(key, length);
    if (!IsLuaName(key, length)) {
      lua_pop(state, 2);
      // Only the key's first 60 characters go into the message.
      return "metrics['" + name.substr(0, 60) + "'] is not a name (letters, digits and _, not first a digit)";
    }
    const bool number = lua_type(state, -1) == LUA_TNUMBER;
    const double value = number ? lua_tonumber(state, -1) : 0.0;
    const std::string type = lua_typename(state, lua_type(state, -1));
    // The key has to stay on the stack for the next lua_next; each breach below pops it itself.
    lua_pop(state, 1);                             /* drop the value, keep the key */
    if (!number) {
      lua_pop(state, 1);
      return "metrics." + name + " is a " + type + ", not a number";
    }
    if (!std::isfinite(value)) {
      lua_pop(state, 1);
      // For example metrics.x = 1/0 gives 'metrics.x is inf, not a finite number'.
      return "metrics." + name + " is " + (std::isnan(value) ? "NaN" : value > 0 ? "inf" : "-inf") +
             ", not a finite number";
    }
    metrics.push_back({std::move(name), value});
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ReadMetrics(ScriptHost& script, std::vector<Metric>& metrics,
                                       const std::vector<Metric>* declared) {
  lua_State* state = RawState::Of(script);
  // Cleared first, so after a breach metrics holds only the entries read before it, in table order
  // and unsorted.
  metrics.clear();
  lua_pushstring(state, "metrics");
  lua_rawget(state, LUA_GLOBALSINDEX);             /* the table, or not */
  std::optional<std::string> breach;
  if (lua_istable(state, -1)) {
    breach = ReadTable(state, metrics);
  } else if (!lua_isnil(state, -1)) {
    breach = std::string("metrics is a ") + luaL_typename(state, -1) + ", not a table of named numbers";
  }
  lua_pop(state, 1);                               /* drop metrics */
  if (breach) return breach;
  // lua_next gives no set order, so sorting makes the output stable and lets it be compared name
  // by name with declared, which must be in the same order, as an earlier ReadMetrics result is.
  std::sort(metrics.begin(), metrics.end(), [](const Metric& a, const Metric& b) { return a.name < b.name; });
  if (declared != nullptr) {
    // The two-range std::equal also fails when the counts differ; only names are compared, never
    // values.
    const bool same = std::equal(metrics.begin(), metrics.end(), declared->begin(), declared->end(),
                                 [](const Metric& a, const Metric& b) { return a.name == b.name; });
    if (!same) {
      return "metrics are " + MetricList(metrics) + ", where the world had " + MetricList(*declared) +
             " once it loaded; set every metric at load (to 0, say) and keep it";
    }
  }
  return std::nullopt;
}

bool WorldDone(ScriptHost& script) {
  lua_State* state = RawState::Of(script);
  lua_pushstring(state, "done");
  lua_rawget(state, LUA_GLOBALSINDEX);             /* done, or nil */
  // true itself: a world may keep a count or a flag table under that name.
  const bool done = lua_isboolean(state, -1) && lua_toboolean(state, -1) != 0;
  lua_pop(state, 1);
  return done;
}

std::string MetricList(const std::vector<Metric>& metrics) {
  std::string names;
  for (const Metric& m : metrics) names += (names.empty() ? "" : ", ") + m.name;
  return names.empty() ? "none" : names;
}
