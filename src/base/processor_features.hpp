// The instruction sets of the processor that some engines have code for.
#pragma once

namespace multisum::os {

enum class ProcessorFeature {
  kSse42,   // the CRC32 instruction
  kAvx2,    // 256-bit integer vectors, with the system saving their registers
  kAvx512,  // 512-bit vectors (AVX-512F), with the system saving them and the masks
};

// Whether this processor has FEATURE and the system lets programs use it;
// false on processors of other kinds. Never asks the processor itself:
// each question is an instruction that a virtual machine traps, some 3
// microseconds, and the C library has asked them all already.
bool ProcessorHas(ProcessorFeature feature);

}  // namespace multisum::os
