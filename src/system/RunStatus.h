// The frame of one run: start-up, run-wide settings from the command line, time, warnings, and
// the two ends of a run (normal, exit code 0; fatal, exit code 1).
#pragma once

#include <sys/time.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "system/SourceLocation.h"

namespace vexalo {

class RunStatus {
 public:
  static constexpr int SucceedExit = 0;
  static constexpr int ErrorExit = 1;

  // Start-up in the documented order; returns the input-file name.
  static std::string Start(int argc, char** argv);
  // Prints the normal-end banner and returns 0; does not exit.
  static int NormalTerminate();
  // Prints the error banner with the formatted message and exits with code 1.
  [[noreturn]] static void ErrorTerminate(const char* format, ...)
      __attribute__((format(printf, 1, 2)));
  // Prints the warning frame; the run goes on.
  static void Warn(const char* format, ...) __attribute__((format(printf, 1, 2)));
  // True once a fatal report has begun on any thread (it ends the process).
  static bool IsTerminating();
  // A file being written under a temporary name (one at a time, from the main thread): a fatal
  // end or a caught signal removes it, so no partial temporary is left behind. Null clears it.
  static void SetTemporaryFile(const char* path);

  static std::string GetTime(timeval& t);
  static std::string GetDuration(const timeval& end, const timeval& start, double& seconds);

  static std::string GetJobName() { return jobname; }
  static std::string GetScratchPath() { return scratch_path; }
  static uint64_t GetMemorySize() { return memory_size; }
  static uint64_t GetDiskSize() { return disk_size; }
  // Bytes this run may hold: the "-m" limit when one is given (never above the machine's), else
  // the physical memory of the machine; 0 when neither is known.
  static uint64_t GetUsableMemory();
  // Stops the run when `bytes` for `what` (counted in floating point, so that products of huge
  // counts cannot wrap) exceed the usable memory: called before anything is sized by the count.
  static void CheckMemoryNeed(double bytes, const char* what);
  static std::vector<int>& GetGPUList() { return gpu_list; }
  static unsigned GetPid();
  static std::string GetProgramAbsolutePath();
  static std::string GetCurrentPath();

  static void CheckRunningEnvironment();
  // Installs the signal handlers; the calling thread reports every interrupt and kill.
  static void ProcessSignal();
  // An exception that leaves the run (on any thread) ends it: a failed allocation through the
  // error banner with exit code 1, anything else as an abort.
  static void ProcessUncaughtException();
  static void CheckIfScratchDiskSizeEnough();
  static std::string ParseCommandLine(int argc, char** argv, int& threads, std::string& jobname,
                                      std::string& scratch_path, size_t& memory_size,
                                      size_t& disk_size, std::vector<int>& gpu_list);

 private:
  static void PrintRunHeader(int argc, char** argv, const std::string& start_text);

  static std::string jobname;
  static std::string scratch_path;
  static uint64_t memory_size;
  static uint64_t disk_size;
  static std::vector<int> gpu_list;
  static timeval start_time;
  static timeval termination_time;
};

// The handler of SIGINT, SIGILL, SIGFPE, SIGSEGV, SIGTERM and SIGABRT: ends the run through
// the error banner; returns only for an interrupt or kill that arrives while a report is printed
// or lands on a thread other than the one that installed it (it is passed on to that thread).
void BlockTermSignal(int signal);

}  // namespace vexalo
