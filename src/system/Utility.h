// Small numerical utilities shared by many subsystems: random generators, factorials and
// binomials, byte counts in human units, FFT-friendly sizes, flat coordinate arrays.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "system/Vec3D.h"

namespace vexalo {

// Seeds the C library's generator with the calendar time in seconds.
void srand();
// Next uniform value in [0, 1) of the program-wide lagged-Fibonacci generator.
double rand01();
// "%llu GB %llu MB %llu KB %llu B"; the GB field is not limited to 1023.
std::string ByteToHuman(unsigned long long n);
int binomial(int n, int k);
double factorial(int n);
double sqrtfactorial(int n);
double doublefactorial(int n);
// True for 2 <= n <= 200 without prime factors other than 2, 3 and 5.
bool IsOnlyMultipleOf235(int n);
void TransformVec3DToXYZ(int count, const Vec3D* v, double* xyz);
void TransformXYZToVec3D(int count, const double* xyz, Vec3D* v);
// Closes a file that was written and says whether every byte reached it: a write error of any
// earlier call (a full disk, a device error) or of the final flush makes it false.
bool CloseWrittenFile(FILE* f);
// Closes a result file that was written; when a byte did not reach it the run stops with
// "Cannot write <what> to file "<path>" completely." and the caller's place (VEXALO_WHERE).
void CloseResultFile(FILE* f, const std::string& path, const char* what, const char* where_file, int where_line,
                     const char* where_function);
// Index of the first vector with a component that is not a finite number; -1 when every
// component is finite.
int FirstNonFiniteVector(const std::vector<Vec3D>& v);
// Stops, before anything is written of it, when the value `quantity` of `what` (such as
// "kinetic energy" of "MD step 10") is not a finite number: "The <quantity> of <what> is not a
// finite number (<value>).", with the caller's place (VEXALO_WHERE).
void CheckFiniteValue(const std::string& quantity, const std::string& what, double value, const char* where_file,
                      int where_line, const char* where_function);
// The same for one vector per atom (coordinates, velocities): "The <quantity> of <what> are not
// finite numbers at atom <k> (<x>, <y>, <z>)." for the first atom with a component that is not.
void CheckFiniteVectors(const std::string& quantity, const std::string& what, const std::vector<Vec3D>& v,
                        const char* where_file, int where_line, const char* where_function);
// Stops, before the file `path` is opened, when one of the values of `quantity` of `what` that it
// would hold is not a finite number: "The <quantity> of <what> are not finite numbers (<the
// first such value>), so they are not written to "<path>".", so that a file of an earlier run
// (a checkpoint, a log) stays as it was and an appended file gets no record of them.
void CheckFiniteFileValues(const std::string& path, const std::string& quantity, const std::string& what,
                           const std::vector<double>& values, const char* where_file, int where_line,
                           const char* where_function);
// The same for the components of `n` vectors (bead coordinates, gradients), read in place.
void CheckFiniteFileValues(const std::string& path, const std::string& quantity, const std::string& what,
                           const Vec3D* v, int n, const char* where_file, int where_line, const char* where_function);
// Stops, before anything is written of them, when the energy or a gradient vector of a step
// (`what`, such as "MD step 10") is not a finite number: "The energy of <what> is not a finite
// number (<energy>)." or "The gradient of <what> is not a finite number at atom <k> (<x>, <y>,
// <z>).", with the caller's place (VEXALO_WHERE).
void CheckFiniteEnergyAndGradient(const std::string& what, double energy, const std::vector<Vec3D>& gradient,
                                  const char* where_file, int where_line, const char* where_function);
// Stops, before the spectrum file `path` is opened, when the energy (Hartree) or the oscillator
// strength of its state `state` is not a finite number, so that a spectrum of an earlier run
// stays as it was.
void CheckFiniteSpectrumState(const std::string& path, int state, double energy, double strength,
                              const char* where_file, int where_line, const char* where_function);
// True when the path names a directory. A directory opens as an input stream on this platform
// but holds no text, so file readers refuse it as a file they cannot open.
bool IsDirectory(const std::string& path);
// True when the path names something that exists but is no regular file, also through a link:
// a directory, a device (/dev/zero, /dev/full), a pipe or a socket. Readers that take a file
// whole refuse these as files they cannot open: a device may never end, and a pipe may never
// give its text.
bool IsNonRegularFile(const std::string& path);
// Why `path` cannot be opened for reading, as a sentence of a message: "It is a directory", "It
// is not a regular file" (a device, a pipe or a socket, which readers refuse unopened), or the
// system's text for the failure of the open (for example "No such file or directory").
std::string WhyUnreadable(const std::string& path);

}  // namespace vexalo
