// The command line: input file, job name, threads, scratch directory, limits and GPU list.
// Errors are printed straight to standard output (the log does not exist yet) and end the
// process with code 1, without the error banner.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "system/Parser.h"
#include "system/RunStatus.h"

namespace vexalo {

namespace {
constexpr double kGigabyte = 1073741824.0;

[[noreturn]] void CommandLineError(const std::string& message, int line, const char* function) {
  std::printf("Command line error: %s\n (in %s at line %d, %s)", message.c_str(),
              SourcePathOf(__FILE__).c_str(), line, function);
  std::fflush(stdout);
  std::exit(RunStatus::ErrorExit);
}

// Gigabytes to bytes, truncated; false for values that are not positive or whose byte count
// does not fit 64 bits.
bool GigabytesToBytes(const std::string& text, size_t& bytes) {
  double value = 0.0;
  if (!Parser::ParseRealNumber(text, value) || !(value > 0.0)) return false;
  double product = value * kGigabyte;
  if (!(product < 18446744073709551616.0)) return false;
  bytes = static_cast<size_t>(product);
  return true;
}
}  // namespace

#define VEXALO_COMMAND_LINE_ERROR(message) CommandLineError(message, __LINE__, __PRETTY_FUNCTION__)

std::string RunStatus::ParseCommandLine(int argc, char** argv, int& threads, std::string& jobname,
                                        std::string& scratch_path, size_t& memory_size,
                                        size_t& disk_size, std::vector<int>& gpu_list) {
  if (argc < 2) VEXALO_COMMAND_LINE_ERROR("One input file name is needed.");
  std::string input = argv[1];
  std::string::size_type dot = input.rfind('.');
  jobname = dot == std::string::npos ? input : input.substr(0, dot);

  threads = 1;
  scratch_path = "./";
  memory_size = 0;
  disk_size = 0;
  gpu_list.clear();
  gpu_list.push_back(0);

  if ((argc - 2) % 2 != 0)
    VEXALO_COMMAND_LINE_ERROR("There should be an argument for option \"" +
                              std::string(argv[argc - 1]) + "\".");
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string option = argv[i];
    std::string value = argv[i + 1];
    if (option == "-n") {
      int n = 0;
      if (!Parser::ParseInteger(value, n) || n < 1)
        VEXALO_COMMAND_LINE_ERROR("Option \"-n\" should be a positive integer but not \"" +
                                  value + "\".");
      threads = n;
    } else if (option == "-s") {
      // An empty directory name would silently become the file-system root.
      if (value.empty())
        VEXALO_COMMAND_LINE_ERROR("Option \"-s\" should be a directory name but not \"\".");
      scratch_path = value;
    } else if (option == "-m") {
      if (!GigabytesToBytes(value, memory_size))
        VEXALO_COMMAND_LINE_ERROR("Option \"-m\" should be a positive real number but not \"" +
                                  value + "\".");
    } else if (option == "-d") {
      if (!GigabytesToBytes(value, disk_size))
        VEXALO_COMMAND_LINE_ERROR("Option \"-d\" should be a positive real number but not \"" +
                                  value + "\".");
    } else if (option == "--gpu") {
      std::vector<int> list;
      if (!Parser::ParseNumberList(value, list))
        VEXALO_COMMAND_LINE_ERROR(
            "Option \"-gpu\" should be a number list like \"0,1,4\" but not \"" + value + "\".");
      gpu_list = list;
    } else {
      VEXALO_COMMAND_LINE_ERROR("Unknown option \"" + option + "\".");
    }
  }
  if (scratch_path.back() != '/') scratch_path += "/";
  return input;
}

}  // namespace vexalo
