#include "render/hud.h"

// Placeholder until the heads-up display lands.
void DrawScreenText(const char*, int, int, float, float) {}
void DrawHud(ScriptHost&, float, float) {}
std::string FrameRateCounter::Step(double) { return {}; }
void DrawFrameRate(FrameRateCounter&, double, float, float) {}
