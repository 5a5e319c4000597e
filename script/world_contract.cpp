/*
 * Reads one frame's contract globals by walking kWorldGlobals and sending each row, by its shape,
 * to the host's matching getter. It also gives tools raw access to single globals with no
 * metamethods run: whether one is callable, its string text, and overwriting a number already
 * there. The raw helpers fetch through PushRawGlobal and pop all they push, so the stack is as it
 * was on return.
 */
#include "script/world_contract.h"

#include "script/raw_state.h"
#include "script/script_host.h"
#include "script/shown_text.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

// Raw access never raises: a script may guard its globals with metamethods
// that do.
void PushRawGlobal(lua_State* state, const char* name) {
  lua_pushstring(state, name);
  lua_rawget(state, LUA_GLOBALSINDEX);              /* name -> value */
}

}  // namespace

void ReadWorldPositions(ScriptHost& script, WorldPositions& positions) {
  // Rows of other shapes are skipped, so the lists are read first, then the pairs, in table order.
  for (const WorldGlobal& global : kWorldGlobals) {
    if (global.shape == GlobalShape::kList) {
      script.GetPositionList(global.name, positions.*global.list);
    } else if (global.shape == GlobalShape::kPair) {
      positions.*global.pair = script.GetPosition(global.name);
    }
  }
}

Needs ReadNeeds(ScriptHost& script) {
  Needs needs;
  for (const WorldGlobal& global : kWorldGlobals) {
    // Each number row writes its own Needs field through its member pointer.
    if (global.shape == GlobalShape::kNumber) needs.*global.number = script.GetNumber(global.name);
  }
  return needs;
}

bool DefinesFunction(ScriptHost& script, const char* name) {
  lua_State* state = RawState::Of(script);
  PushRawGlobal(state, name);
  bool callable = lua_isfunction(state, -1);
  // luaL_getmetafield pushes the field only when it finds one, so the extra pop belongs to this
  // branch alone; a plain function never looks it up.
  if (!callable && luaL_getmetafield(state, -1, "__call")) {
    callable = true;
    lua_pop(state, 1);                              /* drop __call */
  }
  lua_pop(state, 1);                                /* drop the value */
  return callable;
}

std::optional<std::string> StringGlobal(ScriptHost& script, const char* name) {
  lua_State* state = RawState::Of(script);
  PushRawGlobal(state, name);
  std::optional<std::string> text;
  // Only a real string is taken, since lua_tostring would convert a number in place; passing the
  // length keeps embedded zero bytes.
  if (lua_type(state, -1) == LUA_TSTRING) text.emplace(lua_tostring(state, -1), lua_strlen(state, -1));
  lua_pop(state, 1);                                /* drop the value */
  return text;
}

std::optional<std::string> SetNumberGlobal(ScriptHost& script, const char* name, double value) {
  lua_State* state = RawState::Of(script);
  PushRawGlobal(state, name);
  const int type = lua_type(state, -1);
  lua_pop(state, 1);                                /* drop it */
  // A nil global counts as undefined; any other non-number is named by its Lua type.
  if (type == LUA_TNIL) return ShownText(name) + " is not defined by the script";
  if (type != LUA_TNUMBER) {
    return ShownText(name) + " is a " + lua_typename(state, type) + ", not a number";
  }
  lua_pushstring(state, name);
  lua_pushnumber(state, value);
  // The write is raw too, so a __newindex on the globals table never runs.
  lua_rawset(state, LUA_GLOBALSINDEX);              /* pops name and number */
  return std::nullopt;
}
