// The digest that binds a state to the bytes it is bound to: SHA-256,
// whatever the list's own algorithm, so that one state format serves
// every command.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "digest/digest_table.hpp"

namespace multisum::state {

// Bytes fed in pieces, then their digest as lowercase hexadecimal.
class BindingDigest {
 public:
  BindingDigest();
  void Write(std::string_view bytes) { context_.Write(bytes); }
  // Call once.
  std::string FinishText();
  // The digest of the bytes so far, which more may follow.
  std::string PeekText() const;

 private:
  digest::DigestContext context_;
};

// The binding digest of everything the file open at FD holds, read from
// its start; the offset is left at the end. None when a read fails.
std::optional<std::string> DigestWholeFile(int fd);

}  // namespace multisum::state
