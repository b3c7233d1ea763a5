// Program identity and the banner.
#include "system/CodeInfo.h"

#include "system/BuildInfo.h"
#include "system/mprintf.h"

namespace vexalo {

namespace {
// Where no publication exists yet, the reference points to the program's own documentation
// rather than to an invented citation.
const char* const kOwnDocumentation = "see the Tarnu documentation (README.md)";
// One name shared by the author and consultant lists, the contact line and the citation, so that
// they cannot drift apart.
const char* const kTeam = "The Tarnu developers";
}  // namespace

// The strings are taken by value and moved into the members; inside each pair of parentheses the
// name means the parameter, not the member. Platform and build type are fixed texts here and do
// not follow the actual build.
CodeInfo::CompilingInfo::CompilingInfo(std::string commit, std::string compiler,
                                       std::string options, std::string mpi_compiler,
                                       std::string libraries, std::string user, std::string date,
                                       std::string host)
    : commit(std::move(commit)),
      compiler(std::move(compiler)),
      options(std::move(options)),
      mpi_compiler(std::move(mpi_compiler)),
      libraries(std::move(libraries)),
      user(std::move(user)),
      date(std::move(date)),
      host(std::move(host)),
      platform("Linux"),
      build_type("Release") {}

// These strings and lists are built at program start, in the order written within this file.
// Static initialisers in other source files must not rely on them, not even through GetName.
const std::string CodeInfo::name = "Tarnu";
const std::string CodeInfo::flag = "beta testing";
// With the minor number below, this prints as 0.5 in both the version line and the citation.
const int CodeInfo::major_version = 0;
const int CodeInfo::minor_version = 5;
const std::string CodeInfo::website = "the Tarnu source repository (README.md)";
// The date and time literals join into one string with a blank between. They record when this
// source file was compiled, so rebuilding only other files leaves them unchanged.
const CodeInfo::CompilingInfo CodeInfo::compiling_info(
    TARNU_BUILD_COMMIT, TARNU_BUILD_COMPILER, TARNU_BUILD_OPTIONS, "MPI disabled",
    TARNU_BUILD_LIBRARIES, TARNU_BUILD_USER, __DATE__ " " __TIME__, TARNU_BUILD_HOST);
const std::vector<CodeInfo::Author> CodeInfo::authors = {
    {kTeam, "Tarnu project", "all parts of the program"}};
const std::vector<CodeInfo::Author> CodeInfo::consultants = {
    {kTeam, "Tarnu project", "methods and validation"}};
// A vector of pairs rather than a map, so a topic can appear more than once and the entries print
// in the order written. PrintReferences adds the final full stop, so the texts carry none.
const std::vector<std::pair<std::string, std::string>> CodeInfo::references = {
    {"Molecular Integral (ondrix)", kOwnDocumentation},
    {"Molecular Integral (ondrix)", kOwnDocumentation},
    {"Block-localized Excitation (BLE)", kOwnDocumentation},
    {"Target State Optimization (TSO)", kOwnDocumentation},
    {"Excimer Energy Decomposition", kOwnDocumentation},
    {"Excimer Energy Decomposition", kOwnDocumentation},
    {"Many-Body Energy Decomposition (MB-EDA)", kOwnDocumentation},
    {"Projected Hybrid Orbitals (PHO)", kOwnDocumentation},
    {"Kinetic Isotope Effects (KIE)", kOwnDocumentation},
};

// Prints the logo and then the four sections. The blank lines between sections come from here,
// because no section starts or ends with one; a section called alone prints none around itself.
void CodeInfo::PrintInfo() {
  mprintf("  _____\n");
  mprintf(" |_   _|__ _  _ __  _ __   _   _\n");
  // Each doubled backslash prints as one, so the logo lines up in the log and not in the source.
  mprintf("   | | / _` || '__|| '_ \\ | | | |\n");
  mprintf("   | || (_| || |   | | | || |_| |\n");
  mprintf("   |_| \\__,_||_|   |_| |_| \\__,_|\n");
  mprintf("  ================================\n");
  mprintf("\n");
  PrintVersion();
  mprintf("\n");
  PrintAuthors();
  mprintf("\n");
  PrintReferences();
  mprintf("\n");
  PrintPrologue();
}

void CodeInfo::PrintVersion() {
  const CompilingInfo& c = compiling_info;
  mprintf("%s %u.%u (%s)\n", name.c_str(), major_version, minor_version, c.build_type.c_str());
  mprintf("Specific flag:  %s\n", flag.c_str());
  mprintf("Commit:         %s\n", c.commit.c_str());
  mprintf("Platform:       %s\n", c.platform.c_str());
  mprintf("Compiled by:    %s@%s\n", c.user.c_str(), c.host.c_str());
  mprintf("Compiling date: %s\n", c.date.c_str());
  mprintf("C++ compiler:   %s\n", c.compiler.c_str());
  mprintf("C++ options:    %s\n", c.options.c_str());
  mprintf("MPI compiler:   %s\n", c.mpi_compiler.c_str());
  mprintf("Libraries:      %s\n", c.libraries.c_str());
}

// Nothing is sorted here: the order the heading promises is the order of the entries in the list,
// so a new contributor belongs at its end.
void CodeInfo::PrintAuthors() {
  mprintf("Contributors (sort by the time joining the project):\n");
  for (const Author& a : authors) mprintf(" * %s\n", a.name.c_str());
  mprintf("\n");
  mprintf("Academic Support:\n");
  for (const Author& a : consultants) mprintf(" * %s\n", a.name.c_str());
}

void CodeInfo::PrintReferences() {
  mprintf("Main technical references:\n");
  // The first column is padded to 40 characters to align the colons. The longest topic now, the
  // Many-Body one, takes 39; a topic longer than 40 would push its colon to the right.
  for (const auto& r : references) mprintf(" * %-40s: %s.\n", r.first.c_str(), r.second.c_str());
  mprintf("\n");
  mprintf("Other technical references:\n");
  static const std::pair<const char*, const char*> others[] = {
      {"libxc", "https://libxc.gitlab.io"},
      {"libdfd", "DFT-D3 dispersion correction, built into Tarnu"},
      {"PLUMED", "https://www.plumed.org"},
      {"PLUMED", "https://www.plumed.org/cite"},
      {"OpenBLAS", "https://www.openblas.net"},
      {"RI-Vevu", "the optimiser library built into Tarnu"},
      {"libfftw", "https://www.fftw.org"},
      {"xTB GFN-1", "https://github.com/grimme-lab/xtb"},
      {"xTB GFN-2", "https://github.com/grimme-lab/xtb"},
      {"GKS-EDA", kOwnDocumentation},
      {"GKS-EDA", kOwnDocumentation},
      {"DFT", "See references in output"},
      {"HDF5", "https://www.hdfgroup.org"},
  };
  // The column is 9 wide, which "xTB GFN-1" fills exactly.
  for (const auto& o : others) mprintf(" * %-9s : %s.\n", o.first, o.second);
}

void CodeInfo::PrintPrologue() {
  mprintf("For latest information on the software, please visit:\n");
  mprintf("\n");
  mprintf("%s\n", website.c_str());
  mprintf("\n");
  mprintf("For any suggestions, comments, and questions on the theory and\n");
  mprintf("implementation of %s, please feel free to contact:\n", name.c_str());
  mprintf("\n");
  mprintf("%s, through the project's issue tracker\n", kTeam);
  mprintf("\n");
  mprintf("If you used this software in your work, please cite these references:\n");
  mprintf("\n");
  // Built from the team name and the version constants, so a new version number reaches the
  // citation without an edit here.
  mprintf("%s, Tarnu %d.%d, a program for computational chemistry\n", kTeam, major_version,
          minor_version);
}

}  // namespace vexalo
