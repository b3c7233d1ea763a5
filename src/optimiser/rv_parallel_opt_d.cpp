// The population search: driver, random stream, stochastic sampling and end of cycle, the
// genetic algorithm's generations, population energies and the population checkpoint.
#include "optimiser/rv_parallel_opt_d.h"

#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/ri_vevu.h"
#include "optimiser/rv_checkpoint_d.h"
#include "optimiser/rv_coords_d.h"
#include "optimiser/rv_genetic_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_time_d.h"
#include "optimiser/rv_util_d.h"

namespace rivevu {

namespace {

// Also marks failure: an evaluation that fails is stored with this energy, so it ranks behind
// every usable individual and cannot pass the strict "less than" tests that pick a new best.
// GeneticMinimaList takes it as the end of the stored minima.
constexpr double kHuge = DBL_MAX;
constexpr const char* kPoFile = "rv_parallel_opt.chk";
constexpr int32_t kSeedLength = 8;

// Fills the eight values in the order year, month, day, offset from UTC in minutes, hour, minute,
// second, millisecond. The struct tm fields count years from 1900 and months from 0, hence the
// additions; an offset of 3600 seconds becomes 60.
void SystemClock(int32_t t[8]) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  std::tm local{}, utc{};
  localtime_r(&secs, &local);
  gmtime_r(&secs, &utc);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  t[0] = local.tm_year + 1900;
  t[1] = local.tm_mon + 1;
  t[2] = local.tm_mday;
  t[3] = static_cast<int32_t>(local.tm_gmtoff / 60);
  t[4] = local.tm_hour;
  t[5] = local.tm_min;
  t[6] = local.tm_sec;
  t[7] = static_cast<int32_t>(ms);
}

// Seed reads the time through this pointer, so a clock that returns fixed values gives a
// repeatable seed and random stream.
PoClock clock_source = SystemClock;

// 32-bit two's-complement product that wraps on overflow.
int32_t WrapMul(int32_t a, int32_t b) {
  // Signed overflow is undefined in C++, so the product is formed unsigned, modulo 2^32. 65536
  // times 65536 gives 0, so a product of nonzero factors can still be zero.
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// A real in the form "(es16.9)": one digit before the point, nine after, a signed two-digit
// exponent after "E" or a three-digit one in its place.
std::string Es16(double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.9E", v);
  std::string s = buf;
  const size_t e = s.find('E');
  // The size test counts the exponent digits. DBL_MAX prints as 1.797693135E+308, loses its "E" to
  // become 1.797693135+308, and is then padded with one blank to 16 characters.
  if (e != std::string::npos && s.size() - e - 2 == 3) s.erase(e, 1);
  if (s.size() < 16) s.insert(0, 16 - s.size(), ' ');
  return s.size() > 16 ? std::string(16, '*') : s;
}

// The state of one search, alive for one call of rv_parallel_opt.
class PopulationSearch {
 public:
  explicit PopulationSearch(bool restarted) : restarted_(restarted) {}
  void Run(bool& converged);

 private:
  // One uniform deviate in [0, 1) with 53 random bits.
  double Uniform() {
    // Each deviate takes two 32-bit outputs, in this order: 27 bits from the first and 26 from the
    // second. The first is shifted up by 2^26 and the sum divided by 2^53, so the largest result
    // is (2^53 - 1) / 2^53, still below 1.
    const uint64_t a = rng_() >> 5, b = rng_() >> 6;
    return (static_cast<double>(a) * 67108864.0 + static_cast<double>(b)) *
           (1.0 / 9007199254740992.0);
  }
  void Seed();
  bool Evaluate(double& energy, double* gradient);
  void StochMakepop();
  void StochEndcycle();
  void TakeBest(int32_t row);
  void RestartInformation();
  void InitEngarrays();
  void GetEngarrays();
  void EvaluateRows(const std::vector<double>& icoords, int32_t n, int32_t first,
                    std::vector<double>& energies, std::vector<double>& gradients);
  void PrintBest(bool with_count, const char* count_label) const;
  int32_t EvaluationCount() const;
  void GeneticSettings();
  void GeneticStart();
  void GeneticReseed();
  void GeneticEvaluateAndSort();
  void GeneticEndcycle();
  void GeneticMinimaList() const;
  void SortPopulation();
  double LargestForce() const;
  void CheckpointWrite() const;
  void CheckpointRead();
  void WriteBestFiles() const;
  void BestFrames(const char* mode) const;

  // Individuals are rows and coordinates columns, both counted from 1, stored column by column.
  // With 10 individuals, Pop(2, 3) is element 1 + 2 * 10 = 21. Neighbouring coordinates of one
  // individual therefore lie pop_size_ elements apart.
  double& Pop(int32_t i, int32_t j) { return pop_icoords_[(i - 1) + (j - 1) * pop_size_]; }

  // Affects only the argument of rv_report when the first energy evaluation fails; whether a
  // checkpoint is read depends on glob.restart.
  bool restarted_;
  bool genetic_ = false;
  std::mt19937 rng_;
  // Lets the genetic routines draw from the same stream as Uniform. The lambda holds this object's
  // address, so a copied or moved search would still draw from the generator of the object it came
  // from.
  Deviate draw_ = [this]() { return Uniform(); };
  int32_t pop_size_ = 0, nivar_ = 0, nvar_ = 0;
  std::vector<double> pop_icoords_, pop_energies_, pop_xgradient_;
  std::vector<double> icoords_best_, igradient_best_, xcoords_best_;
  double energy_best_ = kHuge;
  int32_t icycle_ = 0;
  // First row that GetEngarrays evaluates. The genetic algorithm sets it to 2, because row 1 is
  // carried over with the energy and gradient it already has.
  int32_t istart_ = 1;
  int32_t init_size_ = 0, noffspring_ = 0, nmutations_ = 0, nresets_ = 0;
  std::vector<double> init_pop_icoords_, init_pop_energies_;
  // Empty until Run gives it room for glob.pop_nsave minima in the genetic case.
  MinimaStore store_{0, 0};
  int32_t eval_status_ = 0;
  int32_t iimage_ = 1;
  // Set only by the stochastic search, to leave the cycle loop. The genetic algorithm sets
  // converged_ alone and goes on looking for further minima until its cycles are used up.
  bool stop_search_ = false;
  bool converged_ = false;
  bool read_ok_ = false;
};

void PopulationSearch::Seed() {
  // Only process 0 seeds its generator, and the code that draws deviates runs only there too.
  if (glob.iproc != 0) return;
  std::vector<int32_t> seed(kSeedLength, 1);
  int32_t t[8] = {};
  clock_source(t);
  seed[0] = t[7];
  // Walks backwards through the clock values, from seconds (i = 1) to year (i = 7), multiplying
  // each by the milliseconds and by i. With 250 ms and 30 s, seed[1] is 30 * 250 * 1 = 7500, and
  // 82500 after the final factor 11.
  for (int32_t i = 1; i <= kSeedLength - 1; ++i) {
    seed[i] = WrapMul(WrapMul(t[7 - (i % 8)], seed[0]), i);
    // Zero products are replaced by the index so the elements still differ. At exactly 0 ms every
    // product vanishes and the seed becomes 0, 11, 22 and so on up to 77.
    if (seed[i] == 0) seed[i] = i;
  }
  for (int32_t& s : seed) s = WrapMul(s, 11);
  std::seed_seq sequence(seed.begin(), seed.end());
  rng_.seed(sequence);
  std::printf(" Random number seed = \n");
  for (int32_t s : seed) std::printf(" %d\n", s);
  std::printf(" End of random number seed\n");
  // These two printed deviates advance the stream, so dropping them would shift all later draws
  // and change the search that a given seed produces.
  std::printf(" random 1 %.15g\n", Uniform());
  std::printf(" random 2 %.15g\n", Uniform());
}

// The host's energy and Cartesian gradient at glob.xcoords; false when the evaluation failed.
bool PopulationSearch::Evaluate(double& energy, double* gradient) {
  const int32_t micro = -1;
  eval_status_ = 0;
  rv_get_gradient(&glob.nvar, glob.xcoords.data(), &energy, gradient, &iimage_, &micro,
                  &eval_status_);
  // Written as a negated comparison so that NaN, which compares false with everything, counts as a
  // failure along with infinities and DBL_MAX itself. This keeps NaN out of the energies that are
  // later sorted.
  if (!(std::fabs(energy) < kHuge)) eval_status_ = 1;
  return eval_status_ == 0;
}

// Works on the gradient of the best structure in the optimised coordinates, not the Cartesian one.
// Both end-of-cycle routines compare the result with glob.pop_gtol to decide on convergence.
double PopulationSearch::LargestForce() const {
  double f = 0.0;
  for (double g : igradient_best_) f = std::max(f, std::fabs(g));
  return f;
}

void PopulationSearch::PrintBest(bool with_count, const char* count_label) const {
  std::printf(" Lowest energy = %s\n", Es16(energy_best_).c_str());
  if (printl >= 4) {
    std::printf(" for Cartesian coordinates \n");
    for (size_t k = 0; k < xcoords_best_.size(); ++k)
      std::printf(" %s%s", Es16(xcoords_best_[k]).c_str(),
                  (k % 3 == 2 || k + 1 == xcoords_best_.size()) ? "\n" : "");
  }
  std::printf(" Max component of absolute force = %s\n", Es16(LargestForce()).c_str());
  if (with_count) std::printf(" %s%10d\n", count_label, EvaluationCount());
}

// The initial population counts whole; every later generation all individuals but the kept
// first one.
int32_t PopulationSearch::EvaluationCount() const {
  // With 50 initial individuals, a population of 10, cycle 3 and one reset so far, this gives 50 +
  // 9 * 4 = 86. Each reset costs a further evaluation of rows 2 to 10.
  if (genetic_) return init_size_ + (pop_size_ - 1) * (icycle_ + nresets_);
  // The extra one is the evaluation of the start structure in Run.
  return pop_size_ * icycle_ + 1;
}

// Draws every individual around the best structure so far, which is not itself a member of the new
// population. TakeBest must therefore have kept icoords_best_ and igradient_best_ in step, as the
// strategies use both.
void PopulationSearch::StochMakepop() {
  if (glob.iproc != 0) return;
  std::fill(pop_icoords_.begin(), pop_icoords_.end(), 0.0);
  for (int32_t i = 1; i <= pop_size_; ++i)
    for (int32_t j = 1; j <= nivar_; ++j) {
      // Drawn before the strategy is chosen, so each component uses exactly one deviate whichever
      // strategy is set.
      const double u = Uniform();
      const double r = glob.po_radius(j), g = igradient_best_[j - 1];
      double d = 0.0;
      switch (glob.pop_strategy) {
        case 1:
          // Symmetric about the best structure, in [-r, r): r = 0.2 and u = 0.75 give a step of
          // 0.1.
          d = (u + u) * r - r;
          break;
        case 2:
          // One-sided sampling: the step has length r * u and goes against the sign of the
          // gradient, which is downhill. A zero gradient component gives a step in the positive
          // direction.
          d = r * u;
          if (g > 0.0) d = -d;
          break;
        case 3:
          // Also downhill, but the length grows with the gradient, so it may exceed the radius.
          // With r = 0.2, u = 0.5, pop_gscale = 10 and g = 0.3 the step is -0.3. A component with
          // zero gradient does not move.
          d = ((r * u) * glob.pop_gscale) * std::fabs(g);
          if (g > 0.0) d = -d;
          break;
        default:
          // The message has a two-character field for the number; values that do not fit are shown
          // as two asterisks.
          if (glob.pop_strategy >= -9 && glob.pop_strategy <= 99)
            std::fprintf(stderr, " Parallel optimisation distribution type %2d not implemented\n",
                         glob.pop_strategy);
          else
            std::fprintf(stderr, " Parallel optimisation distribution type ** not implemented\n");
          rv_fail("Bad option for parallel optimisation distribution type");
      }
      Pop(i, j) = icoords_best_[j - 1] + d;
    }
}

// Clears the rows before an evaluation. EvaluateRows writes only the rows of its own task, so
// without this the others would keep values from the previous generation.
void PopulationSearch::InitEngarrays() {
  // The genetic algorithm keeps the energy and gradient of its first individual on task 0.
  const int32_t first = (genetic_ && glob.mytask == 0) ? 2 : 1;
  for (int32_t k = first; k <= pop_size_; ++k) {
    pop_energies_[k - 1] = 0.0;
    for (int32_t c = 0; c < nvar_; ++c)
      pop_xgradient_[(k - 1) + static_cast<size_t>(c) * pop_size_] = 0.0;
  }
}

void PopulationSearch::GetEngarrays() {
  EvaluateRows(pop_icoords_, pop_size_, istart_, pop_energies_, pop_xgradient_);
}

// Energies and Cartesian gradients of the individuals `first` to `n` of a population of `n`
// rows that fall to this task; a failed evaluation gets the largest finite double in both.
void PopulationSearch::EvaluateRows(const std::vector<double>& icoords, int32_t n, int32_t first,
                                    std::vector<double>& energies,
                                    std::vector<double>& gradients) {
  std::vector<double> gradient(nvar_);
  for (int32_t k = first; k <= n; ++k) {
    // Counted before the task test, so nenergy covers the individuals of all tasks while
    // nenergy_local covers those evaluated here.
    stat.nenergy += 1;
    // Rows are dealt out in turn: with 4 tasks, task 1 takes rows 1, 5, 9 and task 0 takes rows 4,
    // 8, 12. With a single task every row passes.
    if ((k % glob.ntasks) != glob.mytask) continue;
    for (int32_t j = 1; j <= nivar_; ++j)
      glob.icoords(j) = icoords[(k - 1) + static_cast<size_t>(j - 1) * n];
    clock_start("COORDS");
    // Evaluate reads glob.xcoords, so the row just put in glob.icoords has to be converted to
    // Cartesian coordinates first.
    rv_coords_itox(iimage_);
    clock_stop("COORDS");
    clock_start("EANDG");
    double energy = 0.0;
    const bool ok = Evaluate(energy, gradient.data());
    stat.nenergy_local += 1;
    clock_stop("EANDG");
    // A failure does not stop the search; the individual only drops to the end of the ranking. The
    // stride below is n and not pop_size_, because the initial population of the genetic algorithm
    // may have more rows.
    energies[k - 1] = ok ? energy : kHuge;
    for (int32_t c = 0; c < nvar_; ++c)
      gradients[(k - 1) + static_cast<size_t>(c) * n] = ok ? gradient[c] : kHuge;
  }
}

// One frame of the best structure in "best.xyz" and of its free atoms in "best_active.xyz",
// replacing ("w") or appended to ("a") what the files hold.
void PopulationSearch::BestFrames(const char* mode) const {
  clock_start("XYZ");
  if (FILE* f = std::fopen("best.xyz", mode)) {
    write_xyz(f, glob.nat, glob.znuc.data(), xcoords_best_.data());
    std::fclose(f);
  }
  if (FILE* f = std::fopen("best_active.xyz", mode)) {
    write_xyz_active(f, glob.nat, glob.znuc.data(), glob.atom_spec.data(), xcoords_best_.data());
    std::fclose(f);
  }
  clock_stop("XYZ");
}

void PopulationSearch::WriteBestFiles() const {
  BestFrames("w");
  // The best structure goes to the host under mode 1, whereas GeneticMinimaList numbers its minima
  // with negative modes.
  const int32_t mode = 1;
  rv_put_coords(&glob.nvar, &mode, &energy_best_, xcoords_best_.data(), &glob.iproc);
}

// Individual `row` becomes the best one: its energy, its coordinates in both systems and its
// gradient in the optimised coordinates.
void PopulationSearch::TakeBest(int32_t row) {
  energy_best_ = pop_energies_[row - 1];
  // The optimised coordinates are taken from the population before any conversion, so the best
  // vector is exactly the one that was evaluated.
  for (int32_t j = 1; j <= nivar_; ++j) icoords_best_[j - 1] = glob.icoords(j) = Pop(row, j);
  clock_start("COORDS");
  rv_coords_itox(iimage_);
  clock_stop("COORDS");
  for (int32_t c = 0; c < nvar_; ++c) {
    xcoords_best_[c] = glob.xcoords.data()[c];
    // The population holds Cartesian gradients only. The chosen row must be in glob.xgradient
    // before rv_coords_xtoi runs, since glob.igradient is read straight after it as the gradient
    // in the optimised coordinates.
    glob.xgradient.data()[c] = pop_xgradient_[(row - 1) + static_cast<size_t>(c) * pop_size_];
  }
  bool flag = false;
  clock_start("COORDS");
  rv_coords_xtoi(flag, flag, iimage_);
  clock_stop("COORDS");
  for (int32_t j = 1; j <= nivar_; ++j) igradient_best_[j - 1] = glob.igradient(j);
}

// Every glob.dump cycles: the global checkpoint and the population file, as one checkpoint.
void PopulationSearch::RestartInformation() {
  // The first test switches checkpoints off for a dump of zero or less and also keeps the
  // remainder from dividing by zero. A dump of 5 writes at cycles 5, 10 and so on.
  if (!(glob.dump >= 1 && icycle_ % glob.dump == 0)) return;
  clock_start("CHECKPOINT");
  if (printl >= 6) std::printf("Writing restart information\n");
  eval_status_ = 1;
  rv_checkpoint_write(eval_status_, false);
  CheckpointWrite();
  // Comes last, once both parts have been written, so that they are committed together.
  checkpoint_commit();
  clock_stop("CHECKPOINT");
}

void PopulationSearch::StochEndcycle() {
  // Zero means no individual chosen yet. The strict comparison keeps the first of equal energies,
  // and the second test lets the best energy only go down: a generation without improvement, or
  // one that failed entirely, leaves the best structure as it was.
  int32_t lowest = 0;
  for (int32_t i = 1; i <= pop_size_; ++i)
    if (lowest == 0 || pop_energies_[i - 1] < pop_energies_[lowest - 1]) lowest = i;
  if (lowest > 0 && pop_energies_[lowest - 1] < energy_best_) {
    TakeBest(lowest);
  }
  std::printf(" CYCLE %10d\n", icycle_);
  if (LargestForce() < glob.pop_gtol) {
    if (printl >= 1) {
      std::printf(" ****Stochastic search converged****\n");
      PrintBest(true, "Number of energy evaluations required = ");
    }
    if (printf_level >= 2 && glob.iproc == 0) WriteBestFiles();
    converged_ = stop_search_ = true;
    return;
  }
  // The radii shrink every cycle, improved or not. From 0.1 with a contraction of 0.5 they run
  // 0.05, 0.025, 0.0125, so a tolerance of 0.02 ends the search in the third cycle.
  for (int32_t j = 1; j <= nivar_; ++j) glob.po_radius(j) *= glob.pop_contraction;
  for (int32_t j = 1; j <= nivar_; ++j) {
    // One component below its tolerance is enough to stop. converged_ stays false on this path, so
    // the caller can tell it from a small gradient.
    if (!(glob.po_radius(j) < glob.po_tolerance_r(j))) continue;
    if (printl >= 1) {
      std::printf(" Search restricted to less than minimum radius\n");
      std::printf(" Sample radius, tolerance:\n");
      for (int32_t k = 1; k <= nivar_; ++k)
        std::printf(" %s %s\n", Es16(glob.po_radius(k)).c_str(),
                    Es16(glob.po_tolerance_r(k)).c_str());
      PrintBest(true, "Number of energy evaluations required = ");
      std::printf(" Stopping\n");
    }
    stop_search_ = true;
    return;
  }
  RestartInformation();
  PrintBest(true, "Energy calls = ");
  std::fflush(stdout);
}

// The genetic algorithm saves its whole population, the stochastic search only its best structure,
// since the samples are redrawn around that each cycle. The radii are not saved here; Run rebuilds
// them from glob.pop_radius. The records must keep the order in which CheckpointRead takes them.
void PopulationSearch::CheckpointWrite() const {
  if (glob.iproc != 0) return;
  checkpoint_create(kPoFile);
  if (genetic_) {
    write_separator("Population");
    CheckpointRecord r;
    r.put_n(pop_icoords_.data(), pop_icoords_.size());
    r.put_n(pop_energies_.data(), pop_energies_.size());
    checkpoint_write(r);
    // Tells the reader that a gradient record follows.
    CheckpointRecord flag;
    flag.put_l(true);
    checkpoint_write(flag);
    CheckpointRecord g;
    g.put_n(pop_xgradient_.data(), pop_xgradient_.size());
    checkpoint_write(g);
    write_separator("END");
    checkpoint_close();
    return;
  }
  write_separator("Best arrays");
  CheckpointRecord r;
  r.put_r(energy_best_);
  r.put_n(icoords_best_.data(), icoords_best_.size());
  r.put_n(xcoords_best_.data(), xcoords_best_.size());
  r.put_n(igradient_best_.data(), igradient_best_.size());
  checkpoint_write(r);
  write_separator("END");
  checkpoint_close();
}

// Reports through read_ok_, which turns true only after the END separator has been read, so a file
// that breaks off early is not accepted. Run must have sized the arrays beforehand, because their
// lengths say how many values are taken.
void PopulationSearch::CheckpointRead() {
  read_ok_ = false;
  if (!checkpoint_exists(kPoFile) || !checkpoint_open(kPoFile)) {
    checkpoint_warning(std::string("File ") + kPoFile + " not found");
    return;
  }
  bool tok = false;
  if (genetic_) {
    const char* error = "Error reading parallel optimisation checkpoint file";
    const char* eof = "Error (EOF) reading parallel optimisation checkpoint file";
    read_separator("Population", tok);
    if (!tok) return;
    logical with_gradient = false;
    if (!checkpoint_read_data(error, eof, "Population", [&](CheckpointRecord& r) {
          return r.take_n(pop_icoords_.data(), pop_icoords_.size()) &&
                 r.take_n(pop_energies_.data(), pop_energies_.size());
        }))
      return;
    if (!checkpoint_read_data(error, eof, "Population",
                              [&](CheckpointRecord& r) { return r.take_l(with_gradient); }))
      return;
    // Without a stored gradient the array keeps the zeros Run gave it.
    if (with_gradient &&
        !checkpoint_read_data(error, eof, "Population", [&](CheckpointRecord& r) {
          return r.take_n(pop_xgradient_.data(), pop_xgradient_.size());
        }))
      return;
    read_separator("END", tok);
    if (!tok) return;
    checkpoint_close();
    read_ok_ = true;
    return;
  }
  read_separator("Best arrays", tok);
  if (!tok) return;
  tok = checkpoint_read_data(
      "Error reading parallel optimisation checkpoint file",
      "Error (EOF) reading parallel optimisation checkpoint file", "Best arrays",
      [&](CheckpointRecord& r) {
        return r.take_r(energy_best_) && r.take_n(icoords_best_.data(), icoords_best_.size()) &&
               r.take_n(xcoords_best_.data(), xcoords_best_.size()) &&
               r.take_n(igradient_best_.data(), igradient_best_.size());
      });
  if (!tok) return;
  read_separator("END", tok);
  if (!tok) return;
  checkpoint_close();
  read_ok_ = true;
}

void PopulationSearch::GeneticSettings() {
  nresets_ = 0;
  if (glob.pop_size < 4) {
    std::printf(" ERROR: working population size is too small\n");
    std::printf(" Size must be >= 4 for genetic algorithm\n");
    rv_fail("Input population size too small");
  }
  // GeneticStart fills the working population from the first pop_size rows of the ranked initial
  // one, so there must be at least that many.
  if (glob.pop_initsize < glob.pop_size) {
    std::printf(" ERROR: initial population size is too small\n");
    std::printf(" Size must be >= working population size\n");
    rv_fail("Input initial population size too small");
  }
  // Uses the glob values because Run calls this before it sets pop_size_ and nivar_.
  nmutations_ = genetic_nmutations(glob.pop_size, glob.nivar, glob.pop_mutation);
  noffspring_ = genetic_noffspring(glob.pop_size, glob.pop_death);
  std::printf(" In rv_parallel_opt, noffspring = %10d\n", noffspring_);
  std::printf(" In rv_parallel_opt, nmutations = %10d\n", nmutations_);
}

// The stable ascending order of the first n energies.
std::vector<int32_t> RankOrder(const std::vector<double>& energies, int32_t n) {
  std::vector<int32_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  // Entry i of the result is the old row that moves to place i: energies 3, 1, 2 give the order 1,
  // 2, 0, counted from 0.
  std::stable_sort(order.begin(), order.end(),
                   [&](int32_t a, int32_t b) { return energies[a] < energies[b]; });
  return order;
}

// The rows of a column-major matrix of n rows and ncol columns put in `order`.
void PermuteRows(std::vector<double>& m, int32_t n, int32_t ncol,
                 const std::vector<int32_t>& order) {
  // The copy is needed because rows are written in place and would otherwise be overwritten before
  // they are read.
  const std::vector<double> old = m;
  for (int32_t i = 0; i < n; ++i)
    for (int32_t c = 0; c < ncol; ++c)
      m[i + static_cast<size_t>(c) * n] = old[order[i] + static_cast<size_t>(c) * n];
}

// The mean of n energies and their standard deviation, summed in array order.
void EnergyStatistics(const double* e, int32_t n, double& mean, double& deviation) {
  double sum = 0.0, sum2 = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    sum += e[i];
    sum2 += e[i] * e[i];
  }
  mean = sum / n;
  // The mean of the squares less the square of the mean, divided by n and not n - 1. Energies 1,
  // 2, 3 give 14/3 - 4 = 0.667 and a deviation of about 0.816.
  deviation = std::sqrt(sum2 / n - mean * mean);
}

// Stable ascending order of the energies; coordinates and gradients move with them.
void PopulationSearch::SortPopulation() {
  const std::vector<int32_t> order = RankOrder(pop_energies_, pop_size_);
  PermuteRows(pop_icoords_, pop_size_, nivar_, order);
  PermuteRows(pop_xgradient_, pop_size_, nvar_, order);
  PermuteRows(pop_energies_, pop_size_, 1, order);
}

void PopulationSearch::GeneticReseed() {
  if (glob.iproc != 0) return;
  clock_start("FORMSTEP");
  // The source is the population itself: its start with stride pop_size_ addresses row 1, which
  // the last sort made the lowest in energy. GeneticStart passes a plain vector with stride 1
  // instead.
  genetic_initialpop(pop_icoords_.data(), pop_size_, pop_size_, nivar_, pop_icoords_.data(),
                     pop_size_, glob.po_radius.data(), draw_);
  clock_stop("FORMSTEP");
}

// Expects new coordinates in rows 2 onwards and leaves the population ranked, which breeding,
// reseeding and TakeBest(1) rely on. Row 1 is not evaluated again, so the sort has to move
// energies and gradients together with the coordinates.
void PopulationSearch::GeneticEvaluateAndSort() {
  InitEngarrays();
  GetEngarrays();
  SortPopulation();
}

// The initial population around the start structure, evaluated and ranked; its best part is
// the working population. Each selected member keeps its own gradient.
void PopulationSearch::GeneticStart() {
  // Only the optimised coordinates of the start structure are wanted here. It has not been
  // evaluated, so the conversion gets a zero gradient.
  std::fill(glob.xgradient.data(), glob.xgradient.data() + glob.xgradient.size(), 0.0);
  bool flag = false;
  clock_start("COORDS");
  rv_coords_xtoi(flag, flag, iimage_);
  clock_stop("COORDS");
  if (glob.iproc == 0) {
    clock_start("FORMSTEP");
    genetic_initialpop(init_pop_icoords_.data(), init_size_, init_size_, nivar_,
                       glob.icoords.data(), 1, glob.po_radius.data(), draw_);
    clock_stop("FORMSTEP");
  }
  std::vector<double> init_gradient(static_cast<size_t>(init_size_) * nvar_, 0.0);
  std::fill(init_pop_energies_.begin(), init_pop_energies_.end(), 0.0);
  EvaluateRows(init_pop_icoords_, init_size_, 1, init_pop_energies_, init_gradient);
  const std::vector<int32_t> order = RankOrder(init_pop_energies_, init_size_);
  PermuteRows(init_pop_icoords_, init_size_, nivar_, order);
  PermuteRows(init_pop_energies_, init_size_, 1, order);
  double mean = 0.0, deviation = 0.0;
  // Covers the whole initial population, including the individuals that are then dropped.
  EnergyStatistics(init_pop_energies_.data(), init_size_, mean, deviation);
  std::printf(" Initial population:\n");
  std::printf(" Lowest energy = %s\n", Es16(init_pop_energies_[0]).c_str());
  std::printf(" Mean energy = %s\n", Es16(mean).c_str());
  std::printf(" Standard deviation of the energy = %s\n", Es16(deviation).c_str());
  for (int32_t i = 0; i < pop_size_; ++i) {
    pop_energies_[i] = init_pop_energies_[i];
    for (int32_t j = 0; j < nivar_; ++j)
      Pop(i + 1, j + 1) = init_pop_icoords_[i + static_cast<size_t>(j) * init_size_];
    // Coordinates and energies were already put in rank order, but init_gradient was not, so its
    // row is looked up through order[i].
    for (int32_t c = 0; c < nvar_; ++c)
      pop_xgradient_[i + static_cast<size_t>(c) * pop_size_] =
          init_gradient[order[i] + static_cast<size_t>(c) * init_size_];
  }
}

void PopulationSearch::GeneticEndcycle() {
  // The population is sorted by now, so row 1 is the best individual.
  TakeBest(1);
  double mean = 0.0, deviation = 0.0;
  EnergyStatistics(pop_energies_.data(), pop_size_, mean, deviation);
  std::printf(" CYCLE %10d\n", icycle_);
  PrintBest(false, "");
  std::printf(" Mean energy for population = %s\n", Es16(mean).c_str());
  std::printf(" Standard deviation of the energy = %s\n", Es16(deviation).c_str());
  std::printf(" Energy calls = %10d\n", EvaluationCount());
  // The energy test prevents a population in which every evaluation failed from counting as a
  // minimum.
  if (LargestForce() < glob.pop_gtol && energy_best_ < kHuge) {
    if (printl >= 1) {
      std::printf(" ****Genetic algorithm converged to a minimum****\n");
      PrintBest(true, "Number of energy evaluations required = ");
      std::printf(" GA continuing... (minimum may be only local)\n");
    }
    // Appended, because several minima may be reached in one run and each adds a frame.
    if (printf_level >= 2 && glob.iproc == 0) BestFrames("a");
    store_.offer(energy_best_, xcoords_best_.data(), EvaluationCount());
    converged_ = true;
  }
  RestartInformation();
  std::fflush(stdout);
}

void PopulationSearch::GeneticMinimaList() const {
  const int32_t nsave = store_.size();
  std::printf(" End of genetic algorithm\n");
  std::printf(" List of %10d lowest-energy minima\n", nsave);
  for (int32_t k = 1; k <= nsave; ++k) {
    // An entry still at kHuge holds no minimum, so the list ends there.
    if (store_.energies[k - 1] == kHuge) {
      std::printf(" Warning: no more unique minima found\n");
      return;
    }
    std::vector<double> x(nvar_);
    for (int32_t c = 0; c < nvar_; ++c) x[c] = store_.coords[(k - 1) + static_cast<size_t>(c) * nsave];
    std::printf(" %10d\n", k);
    std::printf(" Energy = %s\n", Es16(store_.energies[k - 1]).c_str());
    std::printf(" Found after %10d energy evaluations\n", store_.nevals[k - 1]);
    std::printf(" Cartesian coordinates:\n");
    for (int32_t c = 0; c < nvar_; ++c)
      std::printf(" %s%s", Es16(x[c]).c_str(), (c % 3 == 2 || c + 1 == nvar_) ? "\n" : "");
    const int32_t mode = -k;
    const double energy = store_.energies[k - 1];
    rv_put_coords(&glob.nvar, &mode, &energy, x.data(), &glob.iproc);
  }
}

// Sets up sizes and radii, obtains a starting point by evaluation or from the checkpoint, then
// cycles. A stochastic cycle samples, evaluates and contracts; a genetic one breeds, mutates or
// reseeds, evaluates, ranks and reports. Settings are checked before seeding, and the arrays are
// sized before anything fills or reads them.
void PopulationSearch::Run(bool& converged) {
  converged = false;
  const bool stochastic = glob.iopt == 51;
  genetic_ = glob.iopt == 52;
  if (genetic_) GeneticSettings();
  Seed();
  pop_size_ = glob.pop_size;
  nivar_ = glob.nivar;
  nvar_ = glob.nvar;
  pop_icoords_.assign(static_cast<size_t>(pop_size_) * nivar_, 0.0);
  pop_energies_.assign(pop_size_, 0.0);
  pop_xgradient_.assign(static_cast<size_t>(pop_size_) * nvar_, 0.0);
  icoords_best_.assign(nivar_, 0.0);
  igradient_best_.assign(nivar_, 0.0);
  xcoords_best_.assign(nvar_, 0.0);
  // Arrays left by a search that ended in a failure are released first.
  if (glob.po_radius.allocated()) deallocate_r1(glob.po_radius);
  if (glob.po_tolerance_r.allocated()) deallocate_r1(glob.po_tolerance_r);
  allocate_r1(glob.po_radius, nivar_);
  allocate_r1(glob.po_tolerance_r, nivar_);
  // A single factor (the one the library puts in when the host passes none) leaves every
  // component at the base radius and tolerance; otherwise each component has its own factor.
  const int32_t nscaling = glob.po_radius_scaling.allocated() ? glob.po_radius_scaling.extent(1) : 0;
  if (nscaling == 0 || (nscaling == 1 && nivar_ > 1)) {
    glob.po_radius.fill(glob.pop_radius);
    glob.po_tolerance_r.fill(glob.pop_rtol);
  } else {
    // A single factor is applied when there is just one coordinate. Radius and tolerance share the
    // factor: a base radius of 0.1, a tolerance of 0.001 and a factor of 2 give 0.2 and 0.002.
    if (nscaling != nivar_) rv_fail("Radii scaling factors incompatible with working coordinates");
    for (int32_t k = 1; k <= nivar_; ++k) {
      glob.po_radius(k) = glob.po_radius_scaling(k) * glob.pop_radius;
      glob.po_tolerance_r(k) = glob.pop_rtol * glob.po_radius_scaling(k);
    }
  }
  if (!stochastic && !genetic_)
    rv_fail("Parallel optimisation option requested that does not yet exist");
  if (genetic_) {
    istart_ = 2;
    init_size_ = glob.pop_initsize;
    init_pop_icoords_.assign(static_cast<size_t>(init_size_) * nivar_, 0.0);
    init_pop_energies_.assign(init_size_, 0.0);
    store_ = MinimaStore(glob.pop_nsave, nvar_);
    if (glob.restart != 1) {
      GeneticStart();
    } else {
      clock_start("CHECKPOINT");
      CheckpointRead();
      clock_stop("CHECKPOINT");
      if (!read_ok_) rv_fail("Restart attempt failed");
    }
    // Re-seeding and mutation work on a quarter of the radius that built the first population.
    for (int32_t j = 1; j <= nivar_; ++j) glob.po_radius(j) *= 0.25;
  } else if (glob.restart != 1) {
    clock_start("EANDG");
    const bool ok = Evaluate(energy_best_, glob.xgradient.data());
    stat.nenergy += 1;
    stat.nenergy_local += 1;
    clock_stop("EANDG");
    // Unlike a failed sample, a failed start is fatal, because the stochastic search has no centre
    // to draw around without it.
    if (!ok) {
      rv_report(restarted_ ? 1 : 0);
      rv_fail("Energy evaluation failed");
    }
    for (int32_t c = 0; c < nvar_; ++c) xcoords_best_[c] = glob.xcoords.data()[c];
    bool flag = false;
    clock_start("COORDS");
    rv_coords_xtoi(flag, flag, iimage_);
    clock_stop("COORDS");
    for (int32_t j = 1; j <= nivar_; ++j) {
      icoords_best_[j - 1] = glob.icoords(j);
      igradient_best_[j - 1] = glob.igradient(j);
    }
  } else {
    clock_start("CHECKPOINT");
    CheckpointRead();
    clock_stop("CHECKPOINT");
    if (!read_ok_) rv_fail("Restart attempt failed");
  }
  std::fflush(stdout);
  const int32_t maxcycle = glob.pop_maxcycle;
  for (icycle_ = 1; icycle_ <= maxcycle; ++icycle_) {
    stat.ncycle += 1;
    if (!genetic_) {
      clock_start("FORMSTEP");
      StochMakepop();
      clock_stop("FORMSTEP");
      InitEngarrays();
      GetEngarrays();
      StochEndcycle();
      if (stop_search_) break;
      std::fflush(stdout);
      continue;
    }
    bool low_diversity = false;
    if (glob.iproc == 0) {
      clock_start("FORMSTEP");
      low_diversity = genetic_breed(pop_icoords_.data(), pop_size_, nivar_, pop_energies_.data(),
                                    noffspring_, draw_);
      clock_stop("FORMSTEP");
    }
    if (low_diversity) {
      std::printf(" rv_parallel_opt WARNING\n");
      std::printf(" Insufficient genetic diversity in population\n");
      std::printf(" Resetting population from known individual of lowest energy\n");
      std::printf(" (Could also try a higher mutation rate)\n");
      // Takes the place of mutation in this cycle; the evaluation below then serves either case.
      GeneticReseed();
    } else if (nmutations_ >= 1 && glob.iproc == 0) {
      clock_start("FORMSTEP");
      genetic_mutate(pop_icoords_.data(), pop_size_, nivar_, glob.po_radius.data(), nmutations_,
                     draw_);
      clock_stop("FORMSTEP");
    }
    GeneticEvaluateAndSort();
    GeneticEndcycle();
    // Done after the cycle has been reported and any checkpoint written. The reseeded population
    // is evaluated and ranked at once, so the next breeding starts from valid energies.
    if (icycle_ % glob.pop_reset == 0) {
      nresets_ += 1;
      std::printf(" Resetting population from known individual of lowest energy\n");
      GeneticReseed();
      GeneticEvaluateAndSort();
    }
    std::fflush(stdout);
  }
  if (genetic_ && store_.size() >= 1 && converged_) GeneticMinimaList();
  std::fflush(stdout);
  deallocate_r1(glob.po_radius);
  deallocate_r1(glob.po_tolerance_r);
  converged = converged_;
}

}  // namespace

// A null pointer restores the system clock.
void rv_po_set_clock(PoClock clock) { clock_source = clock ? clock : SystemClock; }

void rv_parallel_opt(bool restarted, bool& converged) {
  PopulationSearch search(restarted);
  search.Run(converged);
}

}  // namespace rivevu
