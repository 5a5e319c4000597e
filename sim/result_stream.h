#pragma once
// Standard output for the runner's results: the trace rows, the summary and
// the checker's verdict. A gate or a plot reads them and takes a clean exit
// for a full result, so a write that fails ends the run at once with one line
// on standard error and exit code 1.

#include <cstdio>

class ResultStream {
public:
  // file: where the results go, open for writing; the stream does not own it.
  explicit ResultStream(std::FILE* file) : file(file) {}

  // For the printing helpers that take a FILE*; Flush after them.
  std::FILE* File() const { return file; }

  void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Writes out what is buffered. Ends the run when this or any earlier write
  // to the stream failed.
  void Flush();

private:
  std::FILE* file;
  int printError = 0;  // errno of the first Print that failed
};
