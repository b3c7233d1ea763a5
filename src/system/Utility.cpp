// Numerical utilities.
#include "system/Utility.h"

#include <sys/stat.h>

#include <boost/random/lagged_fibonacci.hpp>
#include <boost/random/uniform_01.hpp>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>
#include <algorithm>

#include "system/Format.h"
#include "system/RunStatus.h"

namespace vexalo {

namespace {
// Lagged Fibonacci on doubles, 48-bit resolution, lags 19937 and 9842; seeded once from the clock.
using LaggedFibonacci = boost::random::lagged_fibonacci_01_engine<double, 48, 19937, 9842>;
// The generator is built on the first call, so its seed is the clock second of the first draw, not
// of program start. Later draws continue the same sequence.
LaggedFibonacci& Engine() {
  static LaggedFibonacci rng(static_cast<uint32_t>(std::time(nullptr)));
  return rng;
}
}  // namespace

// Seeds only the C library's generator; rand01 draws from Engine and is not affected.
void srand() { std::srand(static_cast<unsigned>(std::time(nullptr))); }

double rand01() {
  static boost::random::uniform_01<double> u01;
  return u01(Engine());
}

// Splits the count into binary units by taking ten bits at a time, with everything above 2^30 left
// in the GB part: 1610612741 becomes "1 GB 512 MB 0 KB 5 B".
std::string ByteToHuman(unsigned long long n) {
  return Format("%llu GB %llu MB %llu KB %llu B", n >> 30, (n >> 20) & 1023ULL,
                (n >> 10) & 1023ULL, n & 1023ULL);
}

int binomial(int n, int k) {
  if (n < 0 || k < 0 || k > n) return 0;
  // Pascal's rule row by row: the same values as the recursion, without its exponential cost.
  std::vector<long long> row(static_cast<size_t>(k) + 1, 0);
  row[0] = 1;
  // j runs downwards so that row[j - 1] still holds the previous row's value when it is added;
  // upwards, it would be counted twice. For n = 4, k = 2 the row goes 1 1 0, 1 2 1, 1 3 3, and
  // then row[2] = 3 + 3 = 6.
  for (int i = 1; i <= n; ++i)
    for (int j = std::min(i, k); j >= 1; --j) row[j] += row[j - 1];
  return static_cast<int>(row[k]);
}

// A negative n gives 0, while 0 and 1 skip the loop and give the empty product 1.
double factorial(int n) {
  if (n < 0) return 0.0;
  double f = 1.0;
  for (int i = 2; i <= n; ++i) f *= i;
  return f;
}

// Multiplies the roots instead of taking the root of the factorial, so the result stays finite
// where the factorial itself overflows a double, as at n = 200.
double sqrtfactorial(int n) {
  if (n < 0) return 0.0;
  double f = 1.0;
  for (int i = 2; i <= n; ++i) f *= std::sqrt(static_cast<double>(i));
  return f;
}

// Starts at 2 or 1 to match the parity of n: 6 gives 2 * 4 * 6 = 48 and 5 gives 1 * 3 * 5 = 15.
// For zero or a negative n the loop does not run and the result is 1.
double doublefactorial(int n) {
  double f = 1.0;
  for (int i = (n % 2 == 0) ? 2 : 1; i <= n; i += 2) f *= i;
  return f;
}

// True for 2 to 200 when no prime above 5 divides n: 50 passes, while 14 fails at p = 7. Values
// outside that range are refused, 1 included.
bool IsOnlyMultipleOf235(int n) {
  if (n < 2 || n > 200) return false;
  if (n <= 6) return true;
  // The bound 199 is the largest prime up to 200, so raising the limit on n means raising this one
  // too. Composite p such as 49 can be skipped because their prime factors are tried as well.
  for (int p = 7; p <= 199 && p <= n; p += 2) {
    bool prime = true;
    for (int d = 3; d * d <= p; d += 2)
      if (p % d == 0) {
        prime = false;
        break;
      }
    if (prime && n % p == 0) return false;
  }
  return true;
}

// Packs the vectors as x, y, z triples, so v[2] fills xyz[6] to xyz[8]. The caller provides room
// for 3 * count doubles.
void TransformVec3DToXYZ(int count, const Vec3D* v, double* xyz) {
  for (int i = 0; i < count; ++i) {
    xyz[3 * i] = v[i].x;
    xyz[3 * i + 1] = v[i].y;
    xyz[3 * i + 2] = v[i].z;
  }
}

void TransformXYZToVec3D(int count, const double* xyz, Vec3D* v) {
  for (int i = 0; i < count; ++i) v[i] = Vec3D(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]);
}

bool CloseWrittenFile(FILE* f) {
  // The flush comes first because buffered data may fail only when handed to the system; ferror
  // also catches an error from an earlier write.
  const bool written = std::fflush(f) == 0 && std::ferror(f) == 0;
  // fclose stands before the && so that the file is closed even when writing has already failed.
  return std::fclose(f) == 0 && written;
}

// The location arguments come from the caller, so the message names the place that wrote the file
// rather than this helper.
void CloseResultFile(FILE* f, const std::string& path, const char* what, const char* where_file, int where_line,
                     const char* where_function) {
  if (!CloseWrittenFile(f))
    RunStatus::ErrorTerminate("Cannot write %s to file \"%s\" completely. (in %s at line %d, %s)", what, path.c_str(),
                              where_file, where_line, where_function);
}

// Returns a zero-based index, or -1 when all components are finite, which includes an empty list.
// The callers add 1 to print an atom number.
int FirstNonFiniteVector(const std::vector<Vec3D>& v) {
  for (size_t i = 0; i < v.size(); ++i)
    if (!std::isfinite(v[i].x) || !std::isfinite(v[i].y) || !std::isfinite(v[i].z)) return static_cast<int>(i);
  return -1;
}

void CheckFiniteValue(const std::string& quantity, const std::string& what, double value, const char* where_file,
                      int where_line, const char* where_function) {
  if (!std::isfinite(value))
    RunStatus::ErrorTerminate("The %s of %s is not a finite number (%f). (in %s at line %d, %s)", quantity.c_str(),
                              what.c_str(), value, where_file, where_line, where_function);
}

void CheckFiniteVectors(const std::string& quantity, const std::string& what, const std::vector<Vec3D>& v,
                        const char* where_file, int where_line, const char* where_function) {
  const int k = FirstNonFiniteVector(v);
  if (k >= 0)
    RunStatus::ErrorTerminate("The %s of %s are not finite numbers at atom %d (%f, %f, %f). (in %s at line %d, %s)",
                              quantity.c_str(), what.c_str(), k + 1, v[k].x, v[k].y, v[k].z, where_file, where_line,
                              where_function);
}

void CheckFiniteFileValues(const std::string& path, const std::string& quantity, const std::string& what,
                           const std::vector<double>& values, const char* where_file, int where_line,
                           const char* where_function) {
  for (double v : values)
    if (!std::isfinite(v))
      RunStatus::ErrorTerminate(
          "The %s of %s are not finite numbers (%f), so they are not written to \"%s\". (in %s at line %d, %s)",
          quantity.c_str(), what.c_str(), v, path.c_str(), where_file, where_line, where_function);
}

// Hands the first bad component as a one-element list to the overload above, which tests it again
// and ends the run, so both forms share one message.
void CheckFiniteFileValues(const std::string& path, const std::string& quantity, const std::string& what,
                           const Vec3D* v, int n, const char* where_file, int where_line, const char* where_function) {
  for (int i = 0; i < n; ++i)
    for (double c : {v[i].x, v[i].y, v[i].z})
      if (!std::isfinite(c)) CheckFiniteFileValues(path, quantity, what, {c}, where_file, where_line, where_function);
}

void CheckFiniteEnergyAndGradient(const std::string& what, double energy, const std::vector<Vec3D>& gradient,
                                  const char* where_file, int where_line, const char* where_function) {
  // The energy is checked first, so when both are bad the message is about the energy.
  CheckFiniteValue("energy", what, energy, where_file, where_line, where_function);
  const int k = FirstNonFiniteVector(gradient);
  if (k >= 0)
    RunStatus::ErrorTerminate("The gradient of %s is not a finite number at atom %d (%f, %f, %f). (in %s at line %d, %s)",
                              what.c_str(), k + 1, gradient[k].x, gradient[k].y, gradient[k].z, where_file,
                              where_line, where_function);
}

void CheckFiniteSpectrumState(const std::string& path, int state, double energy, double strength,
                              const char* where_file, int where_line, const char* where_function) {
  if (!std::isfinite(energy) || !std::isfinite(strength))
    RunStatus::ErrorTerminate(
        "The spectrum data are not finite numbers: state %d has the energy %f Hartree and the oscillator strength "
        "%f, so \"%s\" is not written. (in %s at line %d, %s)",
        state, energy, strength, path.c_str(), where_file, where_line, where_function);
}

// stat follows symbolic links, so a link to a directory counts as one. A path that cannot be
// examined gives false.
bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A missing path also gives false, which lets WhyUnreadable go on to fopen and report the system's
// own reason.
bool IsNonRegularFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

std::string WhyUnreadable(const std::string& path) {
  // Tested before the general case, since a directory is not a regular file either and would get
  // the vaguer answer.
  if (IsDirectory(path)) return "It is a directory";
  // Not opened to find out: opening a pipe for reading waits for a writer.
  if (IsNonRegularFile(path)) return "It is not a regular file";
  FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return std::strerror(errno);
  std::fclose(f);
  // Reached when the file opens without trouble, so there is no system error to quote.
  return "It cannot be read";
}

}  // namespace vexalo
