// A stand-in for tendwell-sim in the experiment benchmark: it spends no
// processor time of its own, as if the run's were elsewhere. It sleeps
// TENDWELL_STAND_IN_SECONDS and prints the file TENDWELL_STAND_IN_SUMMARY
// (a run's --summary-csv), ignoring its arguments. Plain C calls only, and
// linked statically, so that its own start costs as little as it can.

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

int main() {
  const char* seconds = std::getenv("TENDWELL_STAND_IN_SECONDS");
  const char* summary = std::getenv("TENDWELL_STAND_IN_SUMMARY");
  if (!seconds || !summary) return 2;
  const double s = std::strtod(seconds, nullptr);
  timespec nap{static_cast<time_t>(s), static_cast<long>((s - static_cast<time_t>(s)) * 1e9)};
  while (nanosleep(&nap, &nap) != 0) {
  }
  const int in = open(summary, O_RDONLY);
  if (in < 0) return 1;
  char buffer[4096];
  for (ssize_t n; (n = read(in, buffer, sizeof buffer)) > 0;) {
    if (write(1, buffer, static_cast<size_t>(n)) != n) return 1;
  }
  close(in);
  return 0;
}
