// Nuclear-attraction integrals: the engine object, its work buffer and the buffer sizes.
#include "basis/GTOElectronNuclearAttractionIntegral.h"

#include <new>

#include "system/RunStatus.h"
#include "system/Utility.h"

namespace vexalo {

namespace {
// Gives each engine one scratch buffer, sized for the largest shells and function counts it is
// built for. The integral routines overwrite that buffer on each call, so one engine must not run
// two calls at once.
inline long long NCart(int l) { return (l + 1) * (l + 2) / 2; }
}  // namespace

GTOElectronNuclearAttractionIntegral::GTOElectronNuclearAttractionIntegral(int maxL, int maxB)
    : maxL(maxL), maxB(maxB), work(nullptr) {
  const long long n = CalcBufferSize(maxL, maxL, maxB, maxB);
  const unsigned long long bytes = static_cast<unsigned long long>(n) * sizeof(double);
  work = new (std::nothrow) double[n];
  if (!work)
    RunStatus::ErrorTerminate(
        "Fail to allocate memeory of %llu bytes = %s for \"GTOElectronNuclearAttraction\". (in "
        "%s at line %d, %s)",
        bytes, ByteToHuman(bytes).c_str(), VEXALO_WHERE);
}

GTOElectronNuclearAttractionIntegral::~GTOElectronNuclearAttractionIntegral() { delete[] work; }

// Room for the blocks [j]^(m) with j + m up to a + b; a + b = 2 gives 1 + 4 + 10 = 15 doubles.
long long GTOElectronNuclearAttractionIntegral::CalcVRRBufferSize(int a, int b) const {
  long long n = 0;
  for (int i = 0; i <= a + b; ++i)
    for (int j = 0; j <= i; ++j) n += NCart(j);
  return n;
}

// Counts the blocks (k, j) between (s..s+c, 0) and (s, c) for one function pair; s = c = 1 gives 3
// + 6 + 9 = 18.
long long GTOElectronNuclearAttractionIntegral::CalcHRRBufferSize(int s, int c) const {
  long long n = 0;
  for (int j = 0; j <= c; ++j) {
    long long inner = 0;
    for (int k = s; k <= s + c - j; ++k) inner += NCart(k);
    n += NCart(j) * inner;
  }
  return n;
}

// The terms with + 2 leave room for the raised lists of the derivatives. Horizontal blocks scale
// with the p*q function pairs, the vertical ones do not.
long long GTOElectronNuclearAttractionIntegral::CalcBufferSize(int x, int y, int p, int q) const {
  return CalcVRRBufferSize(x, y + 2) +
         static_cast<long long>(p) * q *
             (CalcHRRBufferSize(x, y) + 2 * (CalcHRRBufferSize(x + 2, y) +
                                             CalcHRRBufferSize(x, y + 2) +
                                             CalcHRRBufferSize(x + 2, y + 2)));
}

}  // namespace vexalo
