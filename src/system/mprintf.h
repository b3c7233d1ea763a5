// The log: printf-style output to standard output, unbuffered, from the master process only.
#pragma once

#include <cstdio>
#include <string>

namespace vexalo {

void Initialize_mprintf(const std::string& name);
void Finalize_mprintf();
const std::string& Get_mprintf_Filename();
int mprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Prints like mprintf only when flag is set, so detail printing needs no `if` at the call.
int lmprintf(bool flag, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace vexalo
