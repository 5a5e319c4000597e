#pragma once
// The tiny world that tests and benchmarks use when they need a script but not
// the default world. Depends on nothing but the standard library, so the
// benchmarks can build it without the test framework.

#include <string>

// Fixtures and the agent at fixed places, empty lists, the needs and
// playerState as given, empty Update and placement functions, then the Lua
// text extra, which may redefine any of them.
std::string FixedWorldScript(double hunger = 0.25, double thirst = 0.5, double tired = 0.75,
                             double playerState = 0, const std::string& extra = "");
