// The Hessian files: energies, Cartesian coordinates and Hessians of one structure or of every
// image of an instanton path, with the temperature, tunnelling energy, path lengths and masses,
// carried from one run of the library to the next.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_qts_d.h"
#include "optimiser/rv_qts_text_d.h"
#include "optimiser/rv_util_d.h"

namespace rivevu {

namespace {

// Strips blanks only; a label made of nothing but blanks becomes empty and so selects the file
// without a label.
std::string TrimRight(const std::string& s) {
  const size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

// The name of the file, with "../" in a task farm; report: the name before that prefix, for
// the "Searching"/"Writing" lines.
std::string ResolveName(const std::string& label, const char* report) {
  // Logs nothing for an empty label.
  const std::string l = TrimRight(label);
  if (!l.empty() && printl >= 4) std::printf(" %sqts_hessian_%s.txt\n", report, l.c_str());
  return qts_hessian_filename(label);
}

const char kEofMessage[] = "Error (EOF) reading qts_hessian.txt file";

}  // namespace

// Label "image3" gives "qts_hessian_image3.txt", or "../qts_hessian_image3.txt" in a task farm,
// where the file lies one directory up. Writer and readers both get their name here, so they agree
// on it.
std::string qts_hessian_filename(const std::string& label) {
  const std::string l = TrimRight(label);
  std::string name = l.empty() ? "qts_hessian.txt" : "qts_hessian_" + l + ".txt";
  if (glob.ntasks > 1) name = "../" + name;
  // The limit counts the "../" prefix as well.
  if (name.size() > 128) name.resize(128);
  return name;
}

// The order of the blocks and their title lines is the file format: read_qts_hessian takes them
// back in the same order, so a change here needs the same change there.
void write_qts_hessian(int32_t nat, int32_t nimage, int32_t varperimage, double temperature,
                       const double* ene, const double* xcoords, const double* hessian,
                       double etunnel, const double* dist, const std::string& label) {
  // Process 0 writes any file. Another process writes only image files, and then only as the first
  // of its task when taskfarm_mode is not 1, since the tasks then hold different images.
  if (glob.iproc > 0) {
    const bool image = label.compare(0, 5, "image") == 0;
    if (taskfarm_mode == 1 || glob.iproc_task > 0 || !image) return;
  }
  const std::string name = ResolveName(label, "Writing Hessian file ");
  std::FILE* f = qts_create(name);
  auto reals = [f](const double* v, int64_t n) { qts_write_reals(f, v, n); };
  std::fprintf(f, " Coordinates and Hessian of the qTS path written by ri-vevu\n");
  std::fprintf(f, "%s%s%s\n", qts_format_int(nat).c_str(), qts_format_int(nimage).c_str(),
               qts_format_int(varperimage).c_str());
  reals(&temperature, 1);
  reals(ene, nimage);
  std::fprintf(f, " Coordinates\n");
  reals(xcoords, 3LL * nat * nimage);
  std::fprintf(f, " Hessian per image\n");
  // Formed in 64 bits, because the square of 50000 variables already exceeds a 32-bit integer.
  const int64_t per = static_cast<int64_t>(varperimage) * varperimage;
  for (int32_t i = 0; i < nimage; ++i) reals(hessian + per * i, per);
  std::fprintf(f, " Etunnel\n");
  reals(&etunnel, 1);
  // One distance more than there are images, so even a caller with a single image must pass two.
  reals(dist, nimage + 1LL);
  std::fprintf(f, " Masses in au\n");
  // The file holds masses in electron masses; those in glob are converted unless they are in that
  // unit already.
  double factor = 1.0;
  if (!glob_mass_in_electron_masses())
    rv_constants_get("AMU", factor);
  std::vector<double> mass(static_cast<size_t>(nat));
  for (int32_t i = 1; i <= nat; ++i) mass[static_cast<size_t>(i - 1)] = glob.mass(i) * factor;
  reals(mass.data(), nat);
  std::fclose(f);
}

void read_qts_hessian(int32_t nat, int32_t& nimage, int32_t varperimage, double /*temperature*/,
                      double* ene, double* xcoords, double* hessian, double& etunnel,
                      double* dist, double* mass, const std::string& label, bool& ok) {
  // A missing file or one for another system leaves ok false, and the caller may turn to another
  // source. A file that ends too early stops the run through rv_fail.
  ok = false;
  const std::string name = ResolveName(label, "Searching for hessian file ");
  QtsTextReader in(name, kEofMessage, "Error reading " + name + " file");
  if (!in.opened()) return;
  if (!in.SkipLine()) rv_fail(kEofMessage);
  int32_t n[3];
  in.Ints(n, 3);
  if (n[0] != nat) {
    if (printl >= 4) {
      std::printf(" Error reading %s file: Number of atoms not consistent\n", name.c_str());
      std::printf(" Number of atoms expected%s\n", qts_format_int(nat).c_str());
      std::printf(" Number of atoms got     %s\n", qts_format_int(n[0]).c_str());
    }
    return;
  }
  if (n[2] != varperimage) {
    if (printl >= 4)
      std::printf(" Error reading %s file: Variables per image not consistent\n", name.c_str());
    return;
  }
  // The temperature is only reported; a value of zero or less, such as the -1 of the rate code,
  // marks a classical Hessian.
  double temp = 0.0;
  in.Reals(&temp, 1);
  if (printl >= 4) {
    if (temp > 0.0)
      std::printf("Reading qTS hessian of temperature %10.5f K\n", temp);
    else
      std::printf("Reading classical Hessian\n");
  }
  // On entry nimage is the room in the caller's arrays, on return the number of images in the
  // file. No more than the smaller of the two is stored, and the caller must compare the returned
  // number with its own.
  const int32_t capacity = nimage;
  const int32_t m = std::min(capacity, n[1]);
  in.Reals(ene, m);
  if (!in.SkipLine()) rv_fail(kEofMessage);
  in.Reals(xcoords, 3LL * nat * m);
  if (!in.SkipLine()) rv_fail(kEofMessage);
  const int64_t per = static_cast<int64_t>(varperimage) * varperimage;
  // Images the file does not supply are left with a zero Hessian instead of old contents.
  for (int64_t i = 0; i < per * capacity; ++i) hessian[i] = 0.0;
  for (int32_t i = 0; i < m; ++i) in.Reals(hessian + per * i, per);
  // Images beyond the capacity are passed over.
  std::vector<double> skip(static_cast<size_t>(per));
  for (int32_t i = m; i < n[1]; ++i) in.Reals(skip.data(), per);
  // The file may end after the Hessians or after the distances. What is absent is set to -1, which
  // callers detect by testing the masses for positive values.
  if (!in.SkipLine()) {
    etunnel = -1.0;
    for (int32_t i = 0; i <= capacity; ++i) dist[i] = -1.0;
    for (int32_t i = 0; i < nat; ++i) mass[i] = -1.0;
  } else {
    in.Reals(&etunnel, 1);
    in.Reals(dist, m + 1LL);
    if (!in.SkipLine()) {
      for (int32_t i = 0; i < nat; ++i) mass[i] = -1.0;
    } else {
      in.Reals(mass, nat);
    }
  }
  nimage = n[1];
  if (printl >= 6) std::printf("%s file successfully read\n", name.c_str());
  ok = true;
}

// Reads just the three counts, so that a caller who does not know the size can allocate its arrays
// before read_qts_hessian. The counts are set only if the file opens.
void head_qts_hessian(int32_t& nat, int32_t& nimage, int32_t& varperimage,
                      const std::string& label, bool& ok) {
  ok = false;
  const std::string name = ResolveName(label, "Searching for hessian file ");
  QtsTextReader in(name, kEofMessage, "Error reading " + name + " file in head_qts_hessian");
  if (!in.opened()) return;
  if (!in.SkipLine()) rv_fail(kEofMessage);
  int32_t n[3];
  in.Ints(n, 3);
  nat = n[0];
  nimage = n[1];
  varperimage = n[2];
  ok = true;
}

}  // namespace rivevu
