// The fourth root of the double-precision machine epsilon, the size of the engine's tolerances.
#pragma once

#include <limits>

// 2⁻¹³ = 0.0001220703125 = (2⁻⁵²)^¼: the tolerance of the inverse's identity check, and the floor of the additive
// residual SDs.
constexpr double fourthRootEpsilon = 0.0001220703125;
static_assert(fourthRootEpsilon * fourthRootEpsilon * fourthRootEpsilon * fourthRootEpsilon
                      == std::numeric_limits<double>::epsilon(),
              "2^-13 is the fourth root of the machine epsilon 2^-52");
