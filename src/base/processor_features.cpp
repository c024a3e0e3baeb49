#include "base/processor_features.hpp"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace multisum::os {
namespace {

#if defined(__x86_64__)
struct Features {
  bool sse42 = false;
  bool avx2 = false;
};

// The AVX registers are usable only where the system saves them on a
// switch (XCR0's SSE and AVX bits), which XGETBV tells once OSXSAVE says
// it may be asked.
bool SystemSavesAvx(unsigned leaf1_ecx) {
  if ((leaf1_ecx & bit_OSXSAVE) == 0 || (leaf1_ecx & bit_AVX) == 0) return false;
  unsigned low = 0;
  unsigned high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (low & 0x6) == 0x6;
}

Features AskProcessor() {
  Features features;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  const unsigned highest = __get_cpuid_max(0, nullptr);
  if (highest < 1) return features;
  __cpuid(1, eax, ebx, ecx, edx);
  features.sse42 = (ecx & bit_SSE4_2) != 0;
  const bool avx = SystemSavesAvx(ecx);
  if (highest >= 7 && avx) {
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    features.avx2 = (ebx & bit_AVX2) != 0;
  }
  return features;
}
#endif

}  // namespace

bool ProcessorHas(ProcessorFeature feature) {
#if defined(__x86_64__)
  static const Features features = AskProcessor();
  switch (feature) {
    case ProcessorFeature::kSse42:
      return features.sse42;
    case ProcessorFeature::kAvx2:
      return features.avx2;
  }
#endif
  static_cast<void>(feature);
  return false;
}

}  // namespace multisum::os
