#include "script/script_host.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "script/shown_text.h"

// Every Lua error outside lua_pcall ends in the panic handler, which exits, so
// no longjmp ever crosses the C++ frames below.

namespace {

struct StandardLibrary {
  const char* name;  // a label; each opener registers under its own name
  lua_CFunction opener;
};

// Lua 5.0's io opener also gave the script os, and its loadlib opener is 5.1's
// package library.
constexpr StandardLibrary kStandardLibraries[] = {
    {"base", luaopen_base},   {"table", luaopen_table}, {"io", luaopen_io},
    {"os", luaopen_os},       {"string", luaopen_string}, {"math", luaopen_math},
    {"debug", luaopen_debug}, {"package", luaopen_package}, {nullptr, nullptr},
};

// Writes text to the stream with every NUL in it as \0, so that a C string
// made of it, or a terminal showing it, keeps what follows. Allocates nothing.
void WriteWithNuls(const char* text, std::size_t length, std::FILE* stream) {
  while (length > 0) {
    const char* nul = static_cast<const char*>(std::memchr(text, '\0', length));
    const std::size_t part = nul == nullptr ? length : static_cast<std::size_t>(nul - text);
    std::fwrite(text, 1, part, stream);
    if (nul == nullptr) return;
    std::fputs("\\0", stream);
    text += part + 1;
    length -= part + 1;
  }
}

// The interpreter gives no text for an error value that is neither a string
// nor a number; name its type instead. A NUL in the text (error("a\0b"))
// would end it for every reader of a C string, the box and standard error
// among them: it is written \0 instead. The text stays on the stack, in the
// error value's place, and so stays alive.
const char* ErrorText(lua_State* state) {
  std::size_t length = 0;
  const char* text = lua_tolstring(state, -1, &length);
  if (text == nullptr) {
    lua_pushfstring(state, "(error object is a %s value)", luaL_typename(state, -1));
    lua_replace(state, -2);                         /* in the error value's place */
    return lua_tostring(state, -1);
  }
  if (std::memchr(text, '\0', length) == nullptr) return text;
  luaL_Buffer escaped;
  luaL_buffinit(state, &escaped);
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] == '\0') {
      luaL_addlstring(&escaped, "\\0", 2);
    } else {
      luaL_addchar(&escaped, text[i]);
    }
  }
  luaL_pushresult(&escaped);
  lua_replace(state, -2);                           /* in the error value's place */
  return lua_tostring(state, -1);
}

// Lua 5.1's default handler prints; the viewer ends quietly, as 5.0 did.
int ExitSilently(lua_State*) {
  std::exit(1);
}

// Allocates nothing: the panic may be the interpreter running out of memory.
int ExitPrinting(lua_State* state) {
  if (lua_type(state, -1) == LUA_TSTRING) {
    std::size_t length = 0;
    const char* text = lua_tolstring(state, -1, &length);
    std::fputs("unprotected script error: ", stderr);
    WriteWithNuls(text, length, stderr);
    std::fputc('\n', stderr);
  } else {
    std::fprintf(stderr, "unprotected script error: (error object is a %s value)\n",
                 luaL_typename(state, -1));
  }
  std::fflush(stderr);
  std::exit(1);
}

// luaL_loadfile names the file as it was given, so a path with a line
// break would split its "cannot open" into two lines: the message shows it
// as every message shows a user's text.
std::string FileProblem(const std::string& text, const char* path) {
  for (const char* verb : {"cannot open ", "cannot read "}) {
    const std::string given = verb + std::string(path);
    if (text.rfind(given, 0) == 0) return verb + ShownText(path) + text.substr(given.size());
  }
  return text;
}

// lua_Number to a count of entries: truncated toward zero, nothing for NaN or
// below 1, and at most INT_MAX, beyond which every table runs out long before.
int EntryCount(lua_Number size) {
  if (!(size >= 1)) return 0;
  if (size >= static_cast<lua_Number>(INT_MAX)) return INT_MAX;
  return static_cast<int>(size);
}

}  // namespace

ScriptHost::ScriptHost(ErrorBox errorBox, const char* scriptPath)
    : ScriptHost(std::move(errorBox), scriptPath, nullptr) {}

ScriptHost::ScriptHost(ErrorBox errorBox, const char* scriptPath,
                       const std::function<void(lua_State*)>& prepare)
    : ScriptHost(std::move(errorBox), scriptPath, prepare, nullptr, nullptr) {}

ScriptHost::ScriptHost(ErrorBox errorBox, const char* scriptPath,
                       const std::function<void(lua_State*)>& prepare, int (*messageHandler)(lua_State*),
                       void* context)
    : errorBox(std::move(errorBox)), messageHandler(messageHandler), handlerContext(context) {
  state = luaL_newstate();
  if (state == nullptr) {
    this->errorBox("cannot create the Lua interpreter: not enough memory");
    std::exit(1);
  }
  lua_atpanic(state, ExitSilently);
  OpenLibraries(state);
  if (messageHandler != nullptr) {
    // Made once: a closure made for every call would cost the runner more
    // than a small world's Update.
    lua_pushlightuserdata(state, handlerContext);
    lua_pushcclosure(state, messageHandler, 1);
    handler = luaL_ref(state, LUA_REGISTRYINDEX);
  }
  if (prepare) prepare(state);
  int status = luaL_loadfile(state, scriptPath);    /* chunk named after the path */
  if (status == 0) status = ProtectedCall(0);
  if (status == LUA_ERRFILE) {
    this->errorBox(FileProblem(ErrorText(state), scriptPath).c_str());
    std::exit(0);
  }
  if (status != 0) {
    this->errorBox(ErrorText(state));
    std::exit(0);
  }
}

void ScriptHost::OpenLibraries(lua_State* state) {
  const int top = lua_gettop(state);
  // Lua 5.1 openers must run as Lua functions, not be called directly.
  for (const StandardLibrary* library = kStandardLibraries; library->opener; ++library) {
    lua_pushcfunction(state, library->opener);
    lua_pushstring(state, library->name);
    lua_call(state, 1, 0);
    lua_settop(state, top);                         /* drop what the opener left */
  }
  // math.mod, string.gfind and table.getn are still there in 5.1; the global
  // loadlib is not.
  lua_getglobal(state, "package");
  lua_getfield(state, -1, "loadlib");
  lua_setglobal(state, "loadlib");
  lua_settop(state, top);                           /* drop package */
}

double ScriptHost::GetNumber(const char* name) {
  lua_pushstring(state, name);
  lua_gettable(state, LUA_GLOBALSINDEX);            /* name -> value */
  const double value = lua_tonumber(state, -1);
  lua_settop(state, -2);                            /* drop the value */
  return value;
}

namespace {

// Lua 5.0 gave strings no metatable, so indexing one failed; 5.1 looks the key
// up in the string library and reads nil. Keep the 5.0 outcome: an
// unprotected error, which ends the process.
void RefuseString(lua_State* state) {
  if (lua_type(state, -1) == LUA_TSTRING) luaL_error(state, "attempt to index a string value");
}

// Reads elements 1 and 2 of the value on top, leaving the stack as it was.
Vec2 ReadPair(lua_State* state) {
  RefuseString(state);
  Vec2 pair;
  lua_pushnumber(state, 1);
  lua_gettable(state, -2);                          /* 1 -> x */
  pair.x = static_cast<float>(lua_tonumber(state, -1));
  lua_settop(state, -2);                            /* drop x */
  lua_pushnumber(state, 2);
  lua_gettable(state, -2);                          /* 2 -> z */
  pair.z = static_cast<float>(lua_tonumber(state, -1));
  lua_settop(state, -2);                            /* drop z */
  return pair;
}

}  // namespace

Vec2 ScriptHost::GetPosition(const char* name) {
  lua_pushstring(state, name);
  lua_gettable(state, LUA_GLOBALSINDEX);            /* name -> pair */
  const Vec2 pair = ReadPair(state);
  lua_settop(state, -2);                            /* drop the pair */
  return pair;
}

void ScriptHost::GetPositionList(const char* name, PositionList& list) {
  list.clear();
  lua_pushstring(state, name);
  lua_gettable(state, LUA_GLOBALSINDEX);            /* name -> list */
  RefuseString(state);
  lua_pushstring(state, "size");
  lua_gettable(state, -2);                          /* "size" -> list.size */
  const int count = EntryCount(lua_tonumber(state, -1));
  lua_settop(state, -2);                            /* drop the size */
  // Grown one entry at a time: a huge size with few entries exits at the
  // first missing one before it can claim much memory.
  for (long long i = 1; i <= count; ++i) {
    lua_pushnumber(state, static_cast<lua_Number>(i));
    lua_gettable(state, -2);                        /* i -> entry */
    list.push_back(ReadPair(state));
    lua_settop(state, -2);                          /* drop the entry */
  }
  lua_settop(state, -2);                            /* drop the list */
}

void ScriptHost::CallFunction(const char* name, double a, double b) {
  if (calledRef == LUA_NOREF || calledName != name) {
    luaL_unref(state, LUA_REGISTRYINDEX, calledRef);
    lua_pushstring(state, name);
    calledRef = luaL_ref(state, LUA_REGISTRYINDEX);
    calledName = name;
  }
  // The handler goes under the function from the start: put there after,
  // it would shift the call's slots up and down again every frame.
  const int place = lua_gettop(state) + 1;
  if (messageHandler != nullptr) lua_rawgeti(state, LUA_REGISTRYINDEX, handler);
  lua_rawgeti(state, LUA_REGISTRYINDEX, calledRef);
  lua_gettable(state, LUA_GLOBALSINDEX);            /* name -> function */
  lua_pushnumber(state, a);
  lua_pushnumber(state, b);
  if (lua_pcall(state, 2, 0, messageHandler != nullptr ? place : 0) != 0) errorBox(ErrorText(state));
  lua_settop(state, place - 1);                     /* drop the handler and any error */
}

int ScriptHost::ProtectedCall(int arguments) {
  if (messageHandler == nullptr) return lua_pcall(state, arguments, 0, 0);
  const int place = lua_gettop(state) - arguments;  /* the function's place */
  lua_rawgeti(state, LUA_REGISTRYINDEX, handler);
  lua_insert(state, place);                         /* put it under function and args */
  const int status = lua_pcall(state, arguments, 0, place);
  lua_remove(state, place);                         /* an error stays on top */
  return status;
}

void ScriptHost::SetPanicPrinting(bool print) {
  lua_atpanic(state, print ? ExitPrinting : ExitSilently);
}
