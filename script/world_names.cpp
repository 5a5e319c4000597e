/*
 * Builds "did you mean" hints by listing a Lua state's string-keyed globals, optionally only those
 * whose value has one type, and passing them to NearestName. GlobalNames supplies the candidates
 * for every other function here. DidYouMean and NoFunction wrap the result in message text.
 * UndefinedGlobalHint takes the verb and name out of an interpreter message.
 * MisspeltContractGlobals checks each contract global that is nil against the world's own globals.
 * Each function leaves the Lua stack as it found it.
 */
#include "script/world_names.h"

#include <algorithm>
#include <cctype>
#include <regex>

#include "script/world_contract.h"
#include "script/near_names.h"

extern "C" {
#include <lua.h>
}

namespace {

// True when name equals an entry of kWorldGlobals. It keeps contract names out of the candidates
// offered for an unset contract global.
bool IsContractGlobal(std::string_view name) {
  return std::any_of(std::begin(kWorldGlobals), std::end(kWorldGlobals),
                     [&](const WorldGlobal& g) { return name == g.name; });
}

}  // namespace

std::vector<std::string> GlobalNames(lua_State* state, int type) {
  std::vector<std::string> names;
  // Starting from a nil key walks the whole table. lua_next needs the previous key on top, so each
  // round pops only the value.
  lua_pushnil(state);
  while (lua_next(state, LUA_GLOBALSINDEX) != 0) {   /* key, value */
    // Number and other non-string keys are skipped. With LUA_TNONE, a value of any type passes.
    if (lua_type(state, -2) == LUA_TSTRING && (type == LUA_TNONE || lua_type(state, -1) == type)) {
      std::size_t length = 0;
      const char* text = lua_tolstring(state, -2, &length);  // a string key: no conversion
      names.emplace_back(text, length);
    }
    lua_pop(state, 1);                                 /* keep the key for lua_next */
  }
  // Sorted, the candidates come in the same order on every run, whatever the table's hash order.
  std::sort(names.begin(), names.end());
  return names;
}

std::string DidYouMean(lua_State* state, std::string_view name, int type) {
  const auto nearest = NearestName(name, GlobalNames(state, type));
  // Gives an empty string when nothing is near, so callers can append the result unconditionally.
  return nearest ? " (did you mean " + *nearest + "?)" : "";
}

std::string NoFunction(lua_State* state, std::string_view name) {
  // With a null state only the base sentence comes back: "the world defines no function Update".
  return "the world defines no function " + std::string(name) +
         (state != nullptr ? DidYouMean(state, name, LUA_TFUNCTION) : "");
}

std::string UndefinedGlobalHint(lua_State* state, const std::string& message) {
  // Group 1 is the verb and group 2 the name. For "attempt to call global 'update' (a nil value)"
  // they are "call" and "update".
  static const std::regex kNilGlobal("attempt to ([a-z]+) .*global '([A-Za-z_][A-Za-z0-9_]*)' \\(a nil value\\)");
  std::smatch read;
  if (!std::regex_search(message, read, kNilGlobal)) return "";
  const std::string name = read[2].str();
  // A global called must be a function; any other read may be a slip for
  // a global of any type.
  const int type = read[1].str() == "call" ? LUA_TFUNCTION : LUA_TNONE;
  const auto nearest = NearestName(name, GlobalNames(state, type));
  if (!nearest) return "";
  // True only for equal lengths that match letter by letter ignoring case, as "playerpos" against
  // "playerPos". Unsigned char keeps tolower defined for bytes above 127.
  const bool caseAlone = std::equal(name.begin(), name.end(), nearest->begin(), nearest->end(),
                                    [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
  if (!caseAlone) return " (did you mean " + *nearest + "?)";
  return " (did you mean " + *nearest + "? the world sets " + *nearest + " and reads " + name +
         ": Lua tells the two apart by case)";
}

std::string MisspeltContractGlobals(lua_State* state) {
  std::vector<std::string> own;
  for (const std::string& name : GlobalNames(state, LUA_TNONE)) {
    if (!IsContractGlobal(name)) own.push_back(name);
  }
  std::string hints;
  for (const WorldGlobal& global : kWorldGlobals) {
    lua_pushstring(state, global.name);
    lua_rawget(state, LUA_GLOBALSINDEX);               /* name -> value */
    // A raw get does not consult any __index set on the globals table.
    const bool unset = lua_isnil(state, -1);
    lua_pop(state, 1);
    if (!unset) continue;
    if (const auto nearest = NearestName(global.name, own)) {
      // Each hint starts with "; ", so the whole text can follow an existing message.
      hints += "; the world sets " + *nearest + ": did you mean " + global.name + "?";
    }
  }
  return hints;
}
