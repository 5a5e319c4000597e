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

// The file being written and the name it is to take, for the functions
// below: set and cleared with every signal blocked, so that a handler never
// sees half a name. An unnamed file (O_TMPFILE) is reached through its
// descriptor's /proc name and linked into place at the end, so a runner
// killed outright leaves nothing behind; where the folder's file system has
// no unnamed files, it is written under a name beside its final one.
char unfinished[PATH_MAX + 64];  // the named file, or the unnamed one's /proc name
char beside[PATH_MAX + 64];      // the name an unnamed file takes on its way over an existing one
char finished[PATH_MAX + 64];
bool unnamed = false;

void Copy(const std::string& text, char (&to)[PATH_MAX + 64]) {
  const std::size_t length = std::min(text.size(), sizeof to - 1);
  std::memcpy(to, text.data(), length);
  to[length] = '\0';
}

void SetUnfinished(const std::string& name, const std::string& by, const std::string& final, bool anonymous) {
  sigset_t all, saved;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &saved);
  Copy(name, unfinished);
  Copy(by, beside);
  Copy(final, finished);
  unnamed = anonymous;
  sigprocmask(SIG_SETMASK, &saved, nullptr);
}

// Puts the unfinished file in place: 0, or the errno of what failed (the
// final name then keeps what it had). Only async-signal-safe calls. A link
// cannot replace a file, so over an existing one the unnamed file is linked
// beside it first and renamed over it: the only moment it has a name of
// its own is between those two calls.
int PlaceUnfinished() {
  if (!unnamed) return rename(unfinished, finished) == 0 ? 0 : errno;
  if (linkat(AT_FDCWD, unfinished, AT_FDCWD, finished, AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != EEXIST) return errno;
  if (linkat(AT_FDCWD, unfinished, AT_FDCWD, beside, AT_SYMLINK_FOLLOW) != 0) return errno;
  if (rename(beside, finished) == 0) return 0;
  const int error = errno;
  unlink(beside);
  return error;
}

}  // namespace

void RemoveUnfinishedResultFile() {
  if (unfinished[0] != '\0' && !unnamed) unlink(unfinished);
  unfinished[0] = '\0';
}

void KeepUnfinishedResultFile() {
  if (unfinished[0] != '\0' && PlaceUnfinished() != 0 && !unnamed) unlink(unfinished);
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
  // In the same folder as its name (a link or a rename does not cross file
  // systems).
  const std::size_t slash = final.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : final.substr(0, slash + 1);
  const std::string name = final.substr(folder.size());
  // A name near the longest a folder takes gets a short one of its own.
  const std::string mark = ".partial-" + std::to_string(getpid());
  const std::string stem = folder + (name.size() + mark.size() + 4 <= NAME_MAX ? name : std::string(".tendwell-sim"));
  const auto opened = [&](int fd, bool anonymous) -> std::optional<std::string> {
    SetUnfinished(anonymous ? "/proc/self/fd/" + std::to_string(fd) : written, stem + mark, final, anonymous);
    // A file replaced keeps its permissions.
    if (exists) fchmod(fd, status.st_mode & 07777);
    file = fdopen(fd, "w");
    if (file != nullptr) return std::nullopt;
    const int error = errno;
    close(fd);
    RemoveUnfinishedResultFile();
    return Problem(error);
  };
  // An unnamed file is linked into place through /proc: without it (a
  // bare container), and on a file system without unnamed files, the file
  // is written under a name of its own.
  if (access("/proc/self/fd", X_OK) == 0) {
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      written = "";
      return opened(fd, true);
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return Problem(errno);
  }
  for (int attempt = 0;; ++attempt) {
    written = stem + mark + (attempt > 0 ? "-" + std::to_string(attempt) : "");
    const int named = open(written.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (named >= 0) return opened(named, false);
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
  // An unnamed file is reached through its descriptor: put in place before
  // the close.
  if (!problem && written.empty()) {
    if (const int error = PlaceUnfinished(); error != 0) problem = Problem(error);
  }
  std::FILE* closing = file;
  file = nullptr;
  errno = 0;
  if (std::fclose(closing) != 0 && !problem) problem = Problem(errno);
  if (!problem && !written.empty() && written != final && std::rename(written.c_str(), final.c_str()) != 0) {
    problem = Problem(errno);
  }
  if (problem) {
    if (written != final) RemoveUnfinishedResultFile();
    return problem;
  }
  SetUnfinished("", "", "", false);
  return std::nullopt;
}

void ResultFile::Abandon() {
  if (file == nullptr) return;
  std::fclose(file);
  file = nullptr;
  if (written != final) RemoveUnfinishedResultFile();
}
