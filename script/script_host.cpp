#include "script/script_host.h"

// Placeholder until the script bridge lands: no interpreter yet.
ScriptHost::ScriptHost(ErrorBox errorBox, const char*) : errorBox(std::move(errorBox)) {}
void ScriptHost::OpenLibraries(lua_State*) {}
double ScriptHost::GetNumber(const char*) { return 0.0; }
Vec2 ScriptHost::GetPosition(const char*) { return {}; }
void ScriptHost::GetPositionList(const char*, PositionList& list) { list.clear(); }
void ScriptHost::CallFunction(const char*, double, double) {}
