// The digest that binds a state to the bytes it is bound to: XXH128,
// whatever the list's own algorithm, so that one state format serves
// every command. It tells a state of another list, a damaged one or one
// cut short from a good one, which is what a state needs: whoever could
// forge a list could write its state as well. A fast one, since it reads
// the list, the state and the journal whole at every run.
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

// Readies the binding digest's engine on the calling thread, as a mode
// readies its own before it opens a file or starts a worker.
void ReadyBinding();

// The binding digest of everything the file open at FD holds, read from
// its start; the offset is left at the end. None when a read fails.
std::optional<std::string> DigestWholeFile(int fd);

}  // namespace multisum::state
