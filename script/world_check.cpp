#include "script/world_check.h"

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <array>
#include <iterator>

#include "script/raw_state.h"
#include "script/world_contract.h"
#include "script/world_metrics.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

// The inspection runs inside lua_cpcall, so a metamethod's error unwinds its
// frames with longjmp: they hold plain values only, and the breach is written
// into a fixed buffer of the caller's.

namespace {

// A size beyond this is a breach at both depths: far more than the floor
// can show, and at 2^31 more than the viewer's list can hold in memory.
constexpr lua_Number kMaxEntries = 1e6;

struct Inspection {
  CheckDepth depth;
  WorldValues* values;  // may be null
  const char* reading;  // the global being read, for an error raised meanwhile
  bool found;
  char breach[320];
};

// Writes the breach; returns false, so that a check can end with it.
bool Breach(Inspection& in, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(in.breach, sizeof in.breach, format, arguments);
  va_end(arguments);
  in.found = true;
  return false;
}

const char* Described(int type) {
  switch (type) {
    case LUA_TNIL: return "nil";
    case LUA_TBOOLEAN: return "a boolean";
    case LUA_TNUMBER: return "a number";
    case LUA_TSTRING: return "a string";
    case LUA_TTABLE: return "a table";
    case LUA_TFUNCTION: return "a function";
    case LUA_TTHREAD: return "a thread";
    default: return "a userdata";
  }
}

// The viewer keeps positions and needs in single precision: beyond FLT_MAX a
// value turns into infinity there.
bool FitsFloat(double value) { return std::isfinite(value) && std::fabs(value) <= FLT_MAX; }

// Why a value that is not FitsFloat cannot stand, in the words of a breach.
void BreachNotFinite(Inspection& in, const char* where, double value) {
  if (std::isnan(value)) {
    Breach(in, "%s is not a number (NaN)", where);
  } else if (std::isinf(value)) {
    Breach(in, "%s is infinite", where);
  } else {
    Breach(in, "%s is %.9g, too large for the viewer's single precision", where, value);
  }
}

// Below full depth the contract's looser reads: the viewer's own.
bool Loose(CheckDepth depth) { return depth != CheckDepth::kFullContract; }

// Whether a read at depth takes the global: kNeedsAndPlayer takes the
// numbers and playerPos alone.
constexpr bool ReadsAt(CheckDepth depth, const WorldGlobal& global) {
  return depth != CheckDepth::kNeedsAndPlayer || global.shape == GlobalShape::kNumber ||
         global.pair == &WorldPositions::player;
}

// A pair global, or entry `entry` of a list (entry 0 for a pair), named for
// a breach only when there is one: formatting a name for every entry of every
// list would cost more than reading it.
struct Where {
  const char* name;
  long entry;
};

// Element k of the pair at where, as "foodPos[3][1]" or "sinkPos[2]".
void NameElement(char* out, std::size_t size, const Where& where, int k) {
  if (where.entry > 0) {
    std::snprintf(out, size, "%s[%ld][%d]", where.name, where.entry, k);
  } else {
    std::snprintf(out, size, "%s[%d]", where.name, k);
  }
}

// Element k of the pair on top, as a coordinate. Leaves the stack as it was.
bool ReadCoordinate(lua_State* state, Inspection& in, const Where& where, int k, double& out) {
  lua_pushnumber(state, k);
  lua_gettable(state, -2);                          /* k -> element */
  const int type = lua_type(state, -1);
  const double value = lua_tonumber(state, -1);
  lua_pop(state, 1);                                /* drop the element */
  if (type == LUA_TNUMBER && FitsFloat(value)) {
    out = value;
    return true;
  }
  char element[112];
  NameElement(element, sizeof element, where, k);
  if (type != LUA_TNUMBER) return Breach(in, "%s is %s, not a number", element, Described(type));
  BreachNotFinite(in, element, value);
  return false;
}

// Element k of the pair on top as the viewer reads it: 0 for what is not a
// number. Leaves the stack as it was.
double ReadLooseCoordinate(lua_State* state, int k) {
  lua_pushnumber(state, k);
  lua_gettable(state, -2);                          /* k -> element */
  const double value = lua_tonumber(state, -1);
  lua_pop(state, 1);                                /* drop the element */
  return value;
}

// A pair written { x = 3, z = 4 }: the viewer reads [1] and [2] alone and
// draws it at (0, 0). Raw reads of a table without a metatable, so that no
// metamethod of the world's runs for keys the viewer never reads. Writes the
// breach; leaves the stack as it was.
bool KeyedByLetters(lua_State* state, Inspection& in, const Where& where) {
  // Most pairs have their [1]: one look, for every entry of a long list.
  lua_rawgeti(state, -1, 1);
  const bool first = !lua_isnil(state, -1);
  lua_pop(state, 1);                                /* drop [1] */
  if (first) return false;
  if (lua_getmetatable(state, -1) != 0) {
    lua_pop(state, 1);                              /* drop the metatable */
    return false;
  }
  lua_rawgeti(state, -1, 2);
  lua_pushstring(state, "x");
  lua_rawget(state, -3);
  lua_pushstring(state, "z");
  lua_rawget(state, -4);                            /* [2], x, z */
  const bool keyed = lua_isnil(state, -3) && !(lua_isnil(state, -2) && lua_isnil(state, -1));
  const bool numbers = lua_type(state, -2) == LUA_TNUMBER && lua_type(state, -1) == LUA_TNUMBER;
  const double x = lua_tonumber(state, -2);
  const double z = lua_tonumber(state, -1);
  lua_pop(state, 3);                                /* drop [2], x and z */
  if (!keyed) return false;
  char pair[96];
  std::snprintf(pair, sizeof pair, where.entry > 0 ? "%s[%ld]" : "%s", where.name, where.entry);
  if (numbers) {
    Breach(in, "%s is { x = %.9g, z = %.9g }, but the viewer reads [1] and [2] and draws it at (0, 0) "
               "(hint: write { %.9g, %.9g })", pair, x, z, x, z);
  } else {
    Breach(in, "%s has a key x or z, but the viewer reads [1] and [2] and draws it at (0, 0) "
               "(hint: write a pair as { x, z })", pair);
  }
  return true;
}

// The pair on top: both coordinates, checked at full depth and read as the
// viewer reads them when values are wanted; below full depth, a list's entry
// keyed x and z is the one breach. Leaves the stack as it was.
bool ReadPair(lua_State* state, Inspection& in, const Where& where, WorldPoint& out) {
  if (Loose(in.depth)) {
    if (where.entry > 0 && KeyedByLetters(state, in, where)) return false;
    if (in.values != nullptr) {
      out.x = ReadLooseCoordinate(state, 1);
      out.z = ReadLooseCoordinate(state, 2);
    }
    return true;
  }
  if (ReadCoordinate(state, in, where, 1, out.x) && ReadCoordinate(state, in, where, 2, out.z)) return true;
  KeyedByLetters(state, in, where);                 /* a clearer breach, if it is that */
  return false;
}

// The inspector's upvalue that holds "size", after the globals' names.
constexpr int kSizeUpvalue = static_cast<int>(std::size(kWorldGlobals)) + 1;

// What the needs-and-player read takes (ReadsAt), as the inspector's
// upvalues, which are the contract's names in its order from 1: the numbers,
// each with its field, and the one pair.
struct NumberSlot {
  int upvalue = 0;
  double Needs::*number = nullptr;
};
constexpr int kNeedCount = [] {
  int count = 0;
  for (const WorldGlobal& global : kWorldGlobals) {
    if (ReadsAt(CheckDepth::kNeedsAndPlayer, global) && global.shape == GlobalShape::kNumber) ++count;
  }
  return count;
}();
constexpr std::array<NumberSlot, kNeedCount> kNeedSlots = [] {
  std::array<NumberSlot, kNeedCount> slots{};
  int upvalue = 0, k = 0;
  for (const WorldGlobal& global : kWorldGlobals) {
    ++upvalue;
    if (ReadsAt(CheckDepth::kNeedsAndPlayer, global) && global.shape == GlobalShape::kNumber) {
      slots[k++] = NumberSlot{upvalue, global.number};
    }
  }
  return slots;
}();
constexpr int kPlayerUpvalue = [] {
  int upvalue = 0, found = 0, pairs = 0;
  for (const WorldGlobal& global : kWorldGlobals) {
    ++upvalue;
    if (ReadsAt(CheckDepth::kNeedsAndPlayer, global) && global.shape == GlobalShape::kPair) {
      found = upvalue;
      ++pairs;
    }
  }
  return pairs == 1 ? found : 0;
}();
static_assert(kPlayerUpvalue != 0, "the needs-and-player read takes exactly one pair");
// And the name done, read with them: interning it afresh every frame cost a
// small world's summary a twentieth of its time.
constexpr int kDoneUpvalue = kSizeUpvalue + 1;

// The value on top as a list's size: the number of entries to look at, or -1
// after a breach. Leaves the stack as it was.
long ReadSize(lua_State* state, Inspection& in, const char* name) {
  lua_pushvalue(state, lua_upvalueindex(kSizeUpvalue));
  lua_gettable(state, -2);                          /* "size" -> list.size */
  const int type = lua_type(state, -1);
  const lua_Number size = lua_tonumber(state, -1);
  lua_pop(state, 1);                                /* drop the size */
  if (!Loose(in.depth)) {
    if (type != LUA_TNUMBER) {
      Breach(in, "%s.size is %s, not a number", name, Described(type));
      return -1;
    }
    if (!(size >= 0.0) || size != std::floor(size)) {
      Breach(in, "%s.size is %.9g, not a whole number of entries", name, size);
      return -1;
    }
  }
  if (size > kMaxEntries) {
    Breach(in, "%s.size is %.10g, more than the %.0f entries a list may have here", name, size, kMaxEntries);
    return -1;
  }
  // As the host counts: truncated, nothing below 1 or for a non-number.
  return size >= 1.0 ? static_cast<long>(size) : 0;
}

bool InspectList(lua_State* state, Inspection& in, const char* name, int key, std::vector<WorldPoint>* out) {
  lua_pushvalue(state, key);
  lua_gettable(state, LUA_GLOBALSINDEX);            /* name -> list */
  if (!lua_istable(state, -1)) {
    Breach(in, "%s is %s, not a list table", name, Described(lua_type(state, -1)));
    lua_pop(state, 1);                              /* drop the list */
    return false;
  }
  const long count = ReadSize(state, in, name);
  bool ok = count >= 0;
  for (long i = 1; ok && i <= count; ++i) {
    lua_pushnumber(state, static_cast<lua_Number>(i));
    lua_gettable(state, -2);                        /* i -> entry */
    if (!lua_istable(state, -1)) {
      ok = Breach(in, "%s[%ld] is %s, not a pair table (size is %ld)", name, i,
                  Described(lua_type(state, -1)), count);
    } else {
      WorldPoint point;
      ok = ReadPair(state, in, Where{name, i}, point);
      if (ok && out != nullptr) out->push_back(point);
    }
    lua_pop(state, 1);                              /* drop the entry */
  }
  if (ok && in.depth == CheckDepth::kFullContract) {
    // Raw: the viewer never reads this key, so no metamethod of the world's
    // may run for it, nor be blamed for raising.
    lua_pushnumber(state, static_cast<lua_Number>(count + 1));
    lua_rawget(state, -2);                          /* size + 1 -> value */
    if (!lua_isnil(state, -1)) {
      ok = Breach(in, "%s[%ld] is %s beyond size %ld: the viewer draws only %ld entries", name,
                  count + 1, Described(lua_type(state, -1)), count, count);
    }
    lua_pop(state, 1);                              /* drop the value */
  }
  lua_pop(state, 1);                                /* drop the list */
  return ok;
}

bool InspectPair(lua_State* state, Inspection& in, const char* name, int key, WorldPoint& out) {
  lua_pushvalue(state, key);
  lua_gettable(state, LUA_GLOBALSINDEX);            /* name -> pair */
  const bool ok = lua_istable(state, -1)
                      ? ReadPair(state, in, Where{name, 0}, out)
                      : Breach(in, "%s is %s, not a pair table", name, Described(lua_type(state, -1)));
  lua_pop(state, 1);                                /* drop the pair */
  return ok;
}

bool InspectNumber(lua_State* state, Inspection& in, const WorldGlobal& global, int key, double& out) {
  if (Loose(in.depth) && in.values == nullptr) return true;
  const char* name = global.name;
  lua_pushvalue(state, key);
  lua_gettable(state, LUA_GLOBALSINDEX);            /* name -> number */
  const int type = lua_type(state, -1);
  out = lua_tonumber(state, -1);
  lua_pop(state, 1);                                /* drop the number */
  if (Loose(in.depth)) return true;
  if (type != LUA_TNUMBER) return Breach(in, "%s is %s, not a number", name, Described(type));
  // The heads-up display keeps the needs in single precision, the state code
  // in double.
  const bool fits = global.number == &Needs::playerState ? std::isfinite(out) : FitsFloat(out);
  if (!fits) BreachNotFinite(in, name, out);
  return fits;
}

int InspectProtected(lua_State* state) {
  Inspection& in = *static_cast<Inspection*>(lua_touserdata(state, 1));
  lua_pop(state, 1);                                /* drop the light userdata */
  WorldValues* values = in.values;
  int upvalue = 0;  // the inspector's upvalues are the globals' names, in order
  for (const WorldGlobal& global : kWorldGlobals) {
    in.reading = global.name;
    const int key = lua_upvalueindex(++upvalue);
    if (!ReadsAt(in.depth, global)) continue;
    bool ok = true;
    WorldPoint point;
    double value = 0.0;
    switch (global.shape) {
      case GlobalShape::kList: {
        ok = InspectList(state, in, global.name, key, values != nullptr ? &(values->*global.listValues) : nullptr);
        break;
      }
      case GlobalShape::kPair:
        ok = InspectPair(state, in, global.name, key, point);
        if (values != nullptr) values->*global.pairValue = point;
        break;
      case GlobalShape::kNumber:
        ok = InspectNumber(state, in, global, key, value);
        if (values != nullptr) values->needs.*global.number = value;
        break;
    }
    if (!ok) break;
  }
  return 0;
}

// The inspector is made once per interpreter and kept in the registry, with
// the names it reads as its upvalues: a closure and a dozen interned names
// made afresh every frame cost the runner more than a small world's Update.
// Its reference is set in the int the light userdata argument points to.
int MakeInspector(lua_State* state) {
  int& ref = *static_cast<int*>(lua_touserdata(state, 1));
  for (const WorldGlobal& global : kWorldGlobals) lua_pushstring(state, global.name);
  lua_pushstring(state, "size");
  lua_pushstring(state, "done");
  lua_pushcclosure(state, InspectProtected, kDoneUpvalue);
  ref = luaL_ref(state, LUA_REGISTRYINDEX);
  return 0;
}

// Pushes the inspector; false, with the error on top, when it could not be
// made (no memory).
bool PushInspector(ScriptHost& script) {
  lua_State* state = RawState::Of(script);
  int& ref = RawState::InspectorRef(script);
  if (ref == LUA_NOREF && lua_cpcall(state, MakeInspector, &ref) != 0) return false;
  lua_rawgeti(state, LUA_REGISTRYINDEX, ref);
  return true;
}

// The needs and the player's position read raw, unprotected, where nothing of
// the world's can run on the way: neither _G nor playerPos has a metatable,
// and playerPos is a table; with done given, done too. False, when the
// protected reads must be made instead. Leaves the stack as it found it.
// The summary makes this read every frame, where it costs as much as a small
// world's Update would in a tenth of it: straight-line calls, no walk over
// the contract.
bool ReadNeedsAndPlayerRaw(ScriptHost& script, Needs& needs, WorldPoint& player, bool* done) {
  lua_State* state = RawState::Of(script);
  const int top = lua_gettop(state);
  if (!PushInspector(script) || lua_getmetatable(state, LUA_GLOBALSINDEX) != 0) {
    lua_settop(state, top);                         /* drop the error, or the inspector and _G's metatable */
    return false;
  }
  const int inspector = top + 1;
  if (done != nullptr) {
    lua_getupvalue(state, inspector, kDoneUpvalue);
    lua_rawget(state, LUA_GLOBALSINDEX);            /* done, or nil */
    *done = lua_isboolean(state, -1) && lua_toboolean(state, -1) != 0;
    lua_pop(state, 1);
  }
  for (const NumberSlot& slot : kNeedSlots) {
    lua_getupvalue(state, inspector, slot.upvalue);  /* the global's name */
    lua_rawget(state, LUA_GLOBALSINDEX);            /* name -> value */
    needs.*slot.number = lua_tonumber(state, -1);
    lua_pop(state, 1);
  }
  lua_getupvalue(state, inspector, kPlayerUpvalue);
  lua_rawget(state, LUA_GLOBALSINDEX);              /* playerPos */
  // A metatable, when there is one, is pushed and dropped with the pair.
  const bool raw = lua_istable(state, -1) && lua_getmetatable(state, -1) == 0;
  if (raw) {
    lua_rawgeti(state, -1, 1);
    lua_rawgeti(state, -2, 2);
    player = WorldPoint{lua_tonumber(state, -2), lua_tonumber(state, -1)};
  }
  lua_settop(state, top);
  return raw;
}

// The reads in protected mode, through the inspector: the first breach as
// one line, or nothing.
std::optional<std::string> InspectProtectedly(ScriptHost& script, CheckDepth depth, WorldValues* values) {
  if (values != nullptr && depth != CheckDepth::kNeedsAndPlayer) {
    for (const WorldGlobal& global : kWorldGlobals) {
      if (global.shape == GlobalShape::kList) (values->*global.listValues).clear();
    }
  }
  Inspection in{depth, values, "", false, {}};
  lua_State* state = RawState::Of(script);
  bool failed = !PushInspector(script);
  if (!failed) {
    lua_pushlightuserdata(state, &in);
    failed = lua_pcall(state, 1, 0, 0) != 0;
  }
  if (failed) {
    const char* text = lua_tostring(state, -1);
    std::string breach = std::string("reading ") + in.reading + " raised an error: " +
                         (text != nullptr ? text : "(an error value without text)");
    lua_pop(state, 1);                              /* drop the error */
    return breach;
  }
  if (in.found) return std::string(in.breach);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> InspectWorld(ScriptHost& script, CheckDepth depth, WorldValues* values) {
  if (depth == CheckDepth::kNeedsAndPlayer) {
    Needs needs;
    WorldPoint player;
    if (ReadNeedsAndPlayerRaw(script, values != nullptr ? values->needs : needs,
                              values != nullptr ? values->player : player, nullptr)) {
      return std::nullopt;
    }
  }
  return InspectProtectedly(script, depth, values);
}

std::optional<std::string> ReadWorldChecked(ScriptHost& script, WorldPositions& positions, Needs& needs,
                                            CheckDepth depth, bool* done) {
  const auto rounded = [](const WorldPoint& p) { return Vec2{static_cast<float>(p.x), static_cast<float>(p.z)}; };
  if (depth == CheckDepth::kNeedsAndPlayer) {
    // Straight into the frame's values, as most frames of a summary read.
    WorldPoint player;
    if (ReadNeedsAndPlayerRaw(script, needs, player, done)) {
      positions.player = rounded(player);
      return std::nullopt;
    }
  }
  if (done != nullptr) *done = WorldDone(script);
  WorldValues values;
  if (auto breach = InspectProtectedly(script, depth, &values)) return breach;
  for (const WorldGlobal& global : kWorldGlobals) {
    if (!ReadsAt(depth, global)) continue;
    switch (global.shape) {
      case GlobalShape::kList: {
        PositionList& list = positions.*global.list;
        list.clear();
        for (const WorldPoint& p : values.*global.listValues) list.push_back(rounded(p));
        break;
      }
      case GlobalShape::kPair: positions.*global.pair = rounded(values.*global.pairValue); break;
      case GlobalShape::kNumber: needs.*global.number = values.needs.*global.number; break;
    }
  }
  return std::nullopt;
}
