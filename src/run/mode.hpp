// The modes a run can take: one of them runs, chosen by the command line,
// and the progress line says what it does.
#pragma once

#include <cstdint>

namespace multisum::run {

enum class Mode : std::uint8_t {
  kFileDigest,           // digests of the files the operands name
  kStandardInputDigest,  // the digest of standard input
  kVerification,         // checksum lists verified
  kExpectedDigest,       // one file checked against a digest given
  kMerge,                // checksum lists merged into one
  kAudit,                // a tree compared with its checksum list
  kUpdate,               // a checksum list written anew for a tree
  kVersion,              // the version printed
  kAuthor,               // the author notice printed
  kInstall,              // the links to the executable made
};

// The modes that check files against digests they are given, and show it
// in the same figures: so many verified, so many failed.
constexpr bool ChecksGivenDigests(Mode mode) {
  return mode == Mode::kVerification || mode == Mode::kExpectedDigest;
}

}  // namespace multisum::run
