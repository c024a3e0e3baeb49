#include "base/processor_features.hpp"

#if defined(__x86_64__) && __has_include(<sys/platform/x86.h>)
// The header is C, whose _Bool GCC takes in C++ as well and clang does not.
#if defined(__clang__)
#define _Bool bool
#endif
#include <sys/platform/x86.h>
#if defined(__clang__)
#undef _Bool
#endif
#define MULTISUM_C_LIBRARY_KNOWS_FEATURES 1
#else
#define MULTISUM_C_LIBRARY_KNOWS_FEATURES 0
#endif

namespace multisum::os {

// The C library asked the processor as it set itself up, for its own
// string functions, and keeps what it learned: its answer costs no
// question more. "Active" features are those the system also lets a
// program use (the AVX and AVX-512 registers saved on a switch). Where the
// C library does not tell, the portable code runs.
bool ProcessorHas(ProcessorFeature feature) {
#if MULTISUM_C_LIBRARY_KNOWS_FEATURES
  switch (feature) {
    case ProcessorFeature::kSse42:
      return CPU_FEATURE_ACTIVE(SSE4_2);
    case ProcessorFeature::kAvx2:
      return CPU_FEATURE_ACTIVE(AVX2);
    case ProcessorFeature::kAvx512:
      return CPU_FEATURE_ACTIVE(AVX512F);
  }
#endif
  static_cast<void>(feature);
  return false;
}

}  // namespace multisum::os
