#pragma once
// A world script written to a file of its own for one test, removed when the
// object goes. Names carry the process id, so tests that ctest runs side by
// side never share a file.

#include <string>

class ScriptFile {
public:
  explicit ScriptFile(const std::string& text);
  ~ScriptFile();
  ScriptFile(const ScriptFile&) = delete;
  ScriptFile& operator=(const ScriptFile&) = delete;

  const char* Path() const { return path.c_str(); }

private:
  std::string path;
};
