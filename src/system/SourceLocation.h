// The " (in %s at line %d, %s)" suffix of every fatal message: the reporting class's source path
// without extension and aspect ("src/scf/SelfConsistentField" for
// src/scf/SelfConsistentField_Guess.cpp), the line, and the full prototype of the function.
#pragma once

#include <string>

namespace vexalo {

// Turns a __FILE__ path into the class path: the part from the last "src/" on, with the
// extension and any "_Aspect" part of the file name removed.
std::string SourcePathOf(const char* file);

}  // namespace vexalo

// Expands to the three arguments that fill the suffix; the temporary string lives until the
// end of the enclosing call.
#define VEXALO_WHERE vexalo::SourcePathOf(__FILE__).c_str(), __LINE__, __PRETTY_FUNCTION__
