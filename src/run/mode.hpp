// The modes a run can take, for the command line that chooses one and the
// progress line that says what it does.
#pragma once

namespace multisum::run {

// As bits, so that each option can name the modes it applies to.
enum class Mode : unsigned {
  kFileDigest = 1U << 0,           // digests of the files the operands name
  kStandardInputDigest = 1U << 1,  // the digest of standard input
  kVerification = 1U << 2,         // checksum lists verified
  kOther = 1U << 3,                // the version, the author notice, the installer
  kMerge = 1U << 4,                // checksum lists merged into one
  kAudit = 1U << 5,                // a tree compared with its checksum list
  kUpdate = 1U << 6,               // a checksum list written anew for a tree
};

}  // namespace multisum::run
