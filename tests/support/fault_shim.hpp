// Whether the fault-injection library can reach the program under test.
#pragma once

namespace multisum::test {

// The dynamic loader preloads the library (LD_PRELOAD); a fully static
// executable starts without one, so the tests that inject faults through it
// skip in such builds.
inline constexpr bool kFaultShimReachesProgram = !MULTISUM_FULLY_STATIC;
inline constexpr char kNoFaultShim[] =
    "the executable is fully static, so no preloaded library reaches it";

}  // namespace multisum::test
