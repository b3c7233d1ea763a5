// Who and what the program is: name, version, build information, contributors, references,
// and the banner printed at the top of every log.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vexalo {

// Holds the program's identity as private static constants and prints them as the log banner.
// PrintInfo writes the logo and calls the other four printers in turn, each of which can also be
// called alone; no object is needed, and GetName gives outside code the name.
class CodeInfo {
 public:
  struct Author {
    std::string name;
    std::string affiliation;
    std::string contribution;
  };

  struct CompilingInfo {
    CompilingInfo(std::string commit, std::string compiler, std::string options,
                  std::string mpi_compiler, std::string libraries, std::string user,
                  std::string date, std::string host);
    std::string commit, compiler, options, mpi_compiler, libraries, user, date, host;
    std::string platform;
    std::string build_type;
  };

  static void PrintInfo();
  static void PrintVersion();
  static void PrintAuthors();
  static void PrintReferences();
  static void PrintPrologue();
  static const std::string& GetName() { return name; }

 private:
  // These members are only declared here; their values are set in the source file, so changing one
  // does not recompile the files that include this header.
  static const std::string name;
  static const std::string flag;
  static const int major_version;
  static const int minor_version;
  static const std::string website;
  static const CompilingInfo compiling_info;
  static const std::vector<Author> authors;
  static const std::vector<Author> consultants;
  static const std::vector<std::pair<std::string, std::string>> references;
};

}  // namespace vexalo
