#include "sim/result_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "script/shown_text.h"

namespace {

// The file being written beside its name and the name it is to take, for
// the functions below: set and cleared with every signal blocked, so that a
// handler never sees half a name.
char unfinished[PATH_MAX + 64];
char finished[PATH_MAX + 64];

void Copy(const std::string& text, char (&to)[PATH_MAX + 64]) {
  const std::size_t length = std::min(text.size(), sizeof to - 1);
  std::memcpy(to, text.data(), length);
  to[length] = '\0';
}

void SetUnfinished(const std::string& name, const std::string& final) {
  sigset_t all, saved;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &saved);
  Copy(name, unfinished);
  Copy(final, finished);
  sigprocmask(SIG_SETMASK, &saved, nullptr);
}

}  // namespace

void RemoveUnfinishedResultFile() {
  if (unfinished[0] != '\0') unlink(unfinished);
  unfinished[0] = '\0';
}

void KeepUnfinishedResultFile() {
  if (unfinished[0] != '\0' && rename(unfinished, finished) != 0) unlink(unfinished);
  unfinished[0] = '\0';
}

std::optional<std::string> ResultFile::Problem(int error) const {
  return "cannot write " + what + " " + ShownText(path) + (error != 0 ? std::string(": ") + std::strerror(error) : "");
}

std::optional<std::string> ResultFile::Open(const std::string& given) {
  Abandon();
  path = given;
  final = given;
  struct stat status {};
  const bool exists = stat(given.c_str(), &status) == 0;
  if (exists && S_ISDIR(status.st_mode)) return Problem(EISDIR);
  // A device, a FIFO or a socket: written in place, as opening it for
  // writing always did.
  if (exists && !S_ISREG(status.st_mode)) {
    file = std::fopen(given.c_str(), "we");  // not inherited by programs the world starts
    if (file == nullptr) return Problem(errno);
    written = given;
    return std::nullopt;
  }
  // A link is followed: the file it leads to is replaced, not the link.
  struct stat link {};
  if (lstat(given.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    if (char* target = realpath(given.c_str(), nullptr)) {
      final = target;
      std::free(target);
    }
  }
  // Beside its name, in the same folder (a rename does not cross file
  // systems), under a name that says what it is.
  const std::size_t slash = final.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : final.substr(0, slash + 1);
  const std::string name = final.substr(folder.size());
  for (int attempt = 0;; ++attempt) {
    const std::string mark =
        ".partial-" + std::to_string(getpid()) + (attempt > 0 ? "-" + std::to_string(attempt) : "");
    // A name near the longest a folder takes gets a short one of its own.
    written = folder + (name.size() + mark.size() <= NAME_MAX ? name : std::string(".tendwell-sim")) + mark;
    const int fd = open(written.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      SetUnfinished(written, final);
      // A file replaced keeps its permissions.
      if (exists) fchmod(fd, status.st_mode & 07777);
      file = fdopen(fd, "w");
      if (file != nullptr) return std::nullopt;
      const int error = errno;
      close(fd);
      RemoveUnfinishedResultFile();
      return Problem(error);
    }
    const int error = errno;
    if (error != EEXIST || attempt >= 100) return Problem(error);
  }
}

std::optional<std::string> ResultFile::Flush() {
  if (file == nullptr) return std::nullopt;
  errno = 0;
  if (std::fflush(file) == 0 && std::ferror(file) == 0) return std::nullopt;
  return Problem(errno);
}

std::optional<std::string> ResultFile::Commit() {
  if (file == nullptr) return std::nullopt;
  std::optional<std::string> problem = Flush();
  std::FILE* closing = file;
  file = nullptr;
  errno = 0;
  if (std::fclose(closing) != 0 && !problem) problem = Problem(errno);
  if (!problem && written != final && std::rename(written.c_str(), final.c_str()) != 0) problem = Problem(errno);
  if (problem) {
    if (written != final) RemoveUnfinishedResultFile();
    return problem;
  }
  SetUnfinished("", "");
  return std::nullopt;
}

void ResultFile::Abandon() {
  if (file == nullptr) return;
  std::fclose(file);
  file = nullptr;
  if (written != final) RemoveUnfinishedResultFile();
}
