#pragma once

// A modal warning box titled "ERROR" with one OK button, owned by no window;
// returns when it is dismissed. The text also goes to standard error, which
// is all that happens when no display can be opened.
void ShowErrorBox(const char* text);
