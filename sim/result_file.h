#pragma once
// A file the runner writes its results to (--trace-file): written beside its
// name and renamed into place only once the run has ended well, so that a
// run that fails, is stopped by a signal or meets a full disk leaves what
// was there before (or nothing), never a file that looks complete. A device
// or a FIFO (/dev/stdout, /dev/full) cannot be renamed over and is written
// in place.

#include <cstdio>
#include <optional>
#include <string>

class ResultFile {
public:
  // what: the file's part in messages, "the trace file".
  explicit ResultFile(std::string what) : what(std::move(what)) {}
  ~ResultFile() { Abandon(); }
  ResultFile(const ResultFile&) = delete;
  ResultFile& operator=(const ResultFile&) = delete;

  // Starts the file at path: nothing, or the problem in one line naming the
  // file and the system's reason ("cannot write the trace file x.csv: No
  // space left on device").
  std::optional<std::string> Open(const std::string& path);
  // Where the rows go, once open; nullptr before.
  std::FILE* File() const { return file; }
  // Writes out what is buffered: nothing, or the problem as Open words it,
  // when this or an earlier write failed.
  std::optional<std::string> Flush();
  // Writes out, closes and renames the file into place: nothing, or the
  // problem (the unfinished file is then removed).
  std::optional<std::string> Commit();
  // Closes and removes the unfinished file, if any; the name keeps what it
  // had. Safe to call more than once.
  void Abandon();

private:
  std::optional<std::string> Problem(int error) const;

  std::string what;
  std::string path;     // as given, for messages
  std::string final;    // where it goes (a link's target)
  std::string written;  // where it is written: beside final, or final itself
  std::FILE* file = nullptr;
};

// Removes the unfinished result file, if one is being written: for every way
// the runner ends the process short of its end (a signal, a failure, an exit
// of the world's). Only async-signal-safe calls.
void RemoveUnfinishedResultFile();
