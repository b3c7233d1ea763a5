// Run-wide state, time stamps and durations, and the program and working paths.
#include "system/RunStatus.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "system/Format.h"

namespace vexalo {

// Holds the run-wide state as static members, together with the clock and path helpers that work
// around it. Start fills the settings and start_time. Either end of the run stamps
// termination_time through GetTime and then passes both stamps to GetDuration for the closing
// report.
std::string RunStatus::jobname;
std::string RunStatus::scratch_path;
uint64_t RunStatus::memory_size = 0;
uint64_t RunStatus::disk_size = 0;
std::vector<int> RunStatus::gpu_list;
timeval RunStatus::start_time{0, 0};
timeval RunStatus::termination_time{0, 0};

std::string RunStatus::GetTime(timeval& t) {
  gettimeofday(&t, nullptr);
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char text[64];
  if (!asctime_r(&local, text)) return std::string();
  std::string s(text);
  std::string::size_type lf = s.find('\n');
  // asctime_r ends its text with a newline; it is cut so that callers can put a full stop straight
  // after the time.
  if (lf != std::string::npos) s.erase(lf);
  return s;
}

// Works on one microsecond count, so a borrow between the two timeval fields needs no special
// case: from 10 s 900000 us to 12 s 100000 us is 2000000 - 800000 = 1200000, giving 1 second,
// 200.0 milliseconds and seconds = 1.2. The end must not precede the start, because the difference
// is converted to unsigned.
std::string RunStatus::GetDuration(const timeval& end, const timeval& start, double& seconds) {
  unsigned long long d = static_cast<unsigned long long>(
      (static_cast<long long>(end.tv_sec) - start.tv_sec) * 1000000LL +
      (static_cast<long long>(end.tv_usec) - start.tv_usec));
  unsigned long long s = d / 1000000ULL;
  unsigned long long days = s / 86400ULL;
  unsigned long long r = s % 86400ULL;
  unsigned long long hours = r / 3600ULL;
  unsigned long long minutes = (r % 3600ULL) / 60ULL;
  unsigned long long secs = r % 60ULL;
  double milliseconds = static_cast<double>(d % 1000000ULL) * 0.001;
  seconds = static_cast<double>(d) * 1e-6;
  return Format("%llu days %llu hours %llu minutes %llu seconds %.1f milliseconds", days, hours,
                minutes, secs, milliseconds);
}

unsigned RunStatus::GetPid() { return static_cast<unsigned>(getpid()); }

std::string RunStatus::GetProgramAbsolutePath() {
  std::vector<char> buffer(PATH_MAX + 1);
  ssize_t n;
  // readlink does not say whether the path was cut: grow the buffer until it fits.
  while ((n = readlink("/proc/self/exe", buffer.data(), buffer.size())) >= 0 &&
         static_cast<size_t>(n) == buffer.size())
    buffer.resize(buffer.size() * 2);
  if (n < 0) return std::string();
  // readlink writes no terminating null, so the length has to come from n.
  std::string path(buffer.data(), static_cast<size_t>(n));
  for (char& c : path)
    if (c == '\\') c = '/';
  std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  return path.substr(0, slash + 1);
}

std::string RunStatus::GetCurrentPath() {
  std::vector<char> buffer(PATH_MAX + 1);
  while (!getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return std::string("/");
    // ERANGE means only that the buffer is too short, so the call is repeated with twice the size.
    buffer.resize(buffer.size() * 2);
  }
  std::string path(buffer.data());
  for (char& c : path)
    if (c == '\\') c = '/';
  return path + "/";
}

}  // namespace vexalo
