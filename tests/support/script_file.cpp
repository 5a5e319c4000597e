/*
 * Writes the text to a temporary .lua file named by process id and a per-process counter; the
 * destructor deletes it.
 */
#include "support/script_file.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

ScriptFile::ScriptFile(const std::string& text) {
  static int serial = 0;
  path = (std::filesystem::temp_directory_path() /
          ("tendwell-test-" + std::to_string(getpid()) + "-" + std::to_string(++serial) + ".lua"))
             .string();
  std::ofstream(path, std::ios::binary) << text;
}

ScriptFile::~ScriptFile() { std::remove(path.c_str()); }
