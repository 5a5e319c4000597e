#include "app/error_box.h"

#include <cstdio>

// Placeholder until the script bridge lands: standard error only.
void ShowErrorBox(const char* text) { std::fprintf(stderr, "%s\n", text); }
