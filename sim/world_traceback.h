#pragma once
// The world's own frames at an error, for the runner's messages: kept by a
// message handler while the stack still stands, then written as a traceback,
// and the file names the interpreter cut short named whole.

#include <string>

struct lua_State;

// One Lua function of the world's that was running: plain characters, so
// that the handler can fill it without allocating.
struct WorldFrame {
  char source[1024];  // the file's path, or the interpreter's short name of a string chunk
  char name[64];      // the function's name as its caller knew it, or ""
  int line;           // the line it was at
  int defined;        // the line its definition starts on
  bool main;          // a main chunk: a world's, or a lib/ file's
};

// The innermost and the outermost frames of a stack: a recursion that ran
// out of stack keeps both the function that recursed and the world's line
// that started it.
struct WorldFrames {
  static constexpr int kInnermost = 10;
  static constexpr int kOutermost = 5;
  WorldFrame kept[kInnermost + kOutermost];
  int count = 0;  // frames in kept, innermost first
  int total = 0;  // world frames on the stack; those past count were left out in the middle
};

// lua_pcall's message handler, with a WorldFrames as its one upvalue (a light
// userdata): keeps the world's frames (every Lua function but the prelude's,
// never a C function) and returns the error value as it is.
int KeepWorldFrames(lua_State* state);

// The message with each file name that the interpreter cut from the left
// ("...drafts/orchard.lua:157:") named whole again, as the world was opened:
// found among the frames' files, the script's path and the files that a
// failed require names.
std::string WithWholeNames(const std::string& message, const WorldFrames& frames,
                           const std::string& scriptPath);

// The world's frames as lines that follow the message: "stack traceback..."
// and a tab-indented "file:line: in function 'Name'" for each, innermost
// first; "" when there is none, or only the one that the message names.
// called is the function the host called (which the interpreter cannot name,
// since the host is no Lua function), or nullptr for the load.
std::string Traceback(const std::string& message, const WorldFrames& frames, const char* called);
