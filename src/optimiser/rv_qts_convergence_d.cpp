// The convergence values of an instanton path in Cartesian terms: the action per imaginary time
// as the energy, and the gradient and step of every image of the half path mapped back to its
// Cartesian components (frozen components count as zeros).
#include <vector>

#include "optimiser/rv_convergence_d.h"
#include "optimiser/rv_coords_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_neb_d.h"
#include "optimiser/rv_qts_d.h"

namespace rivevu {

void rv_qts_convergence() {
  const int32_t per = 3 * glob.nat, n = neb.varperimage;
  const int32_t k = per * neb.nimage;
  std::vector<double> xstep(static_cast<size_t>(k), 0.0), xgradient(static_cast<size_t>(k), 0.0);
  for (int32_t i = 1; i <= neb.nimage; ++i) {
    double* part_step = xstep.data() + static_cast<size_t>(i - 1) * per;
    double* part_gradient = xgradient.data() + static_cast<size_t>(i - 1) * per;
    rv_cartesian_itox(glob.nat, n, n, glob.massweight, &glob.step(neb.cstart(i)), part_step);
    rv_cartesian_gradient_itox(glob.nat, n, n, glob.massweight, &glob.igradient(neb.cstart(i)),
                               part_gradient);
  }
  convergence_set_info("in cartesian coordinates", k, qts.S_ins / beta_hbar, xgradient.data(),
                       xstep.data());
}

}  // namespace rivevu
