#pragma once
// A file the runner writes its results to (--trace-file): written as an
// unnamed file in the folder of its name and put in place once the run has
// come to its end, which is also where the world failed (an error, a
// breach, a hang, the world's own exit): the rows up to a failure are what
// a replay is for. A run stopped by a signal, killed outright, or whose
// write failed (a full disk), leaves what was there before (or nothing),
// never a file cut short nor one of its own beside it. A device or a FIFO
// (/dev/stdout, /dev/full) cannot be renamed over and is written in place.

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

// The unfinished result file, if one is being written, for the ways the
// runner ends the process without coming back to its writer. Only
// async-signal-safe calls; the rows are flushed as they are written.
// Removes it: a signal, a failure of the runner's own.
void RemoveUnfinishedResultFile();
// Renames it into place: the world failed (past its budget, or ending the
// process itself), and the rows up to there are the run's.
void KeepUnfinishedResultFile();
