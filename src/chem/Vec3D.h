// The three-vector belongs to the molecular model but is defined with the run frame's small
// utilities, whose flat-array conversions take it; this path stays valid for the model's code.
#pragma once

#include "system/Vec3D.h"
