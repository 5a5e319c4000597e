#include "sim/result_stream.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>

#include "sim/script_calls.h"

void ResultStream::Print(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  // A long text reaches the device inside the printf: its errno is the one
  // to report, since the flush that follows may find nothing left to write.
  errno = 0;
  if (std::vfprintf(file, format, arguments) < 0 && printError == 0) printError = errno;
  va_end(arguments);
}

void ResultStream::Flush() {
  errno = 0;
  // A write that failed inside an earlier printf leaves only the error flag;
  // a full device fails again here and names itself in errno.
  const bool failed = std::fflush(file) != 0 || std::ferror(file) != 0;
  if (!failed) return;
  const int error = printError != 0 ? printError : errno;
  FailRun(std::string("cannot write the results to standard output") +
          (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
}
