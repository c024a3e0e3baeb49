/*
 * Makes the xxh128 digest text of bytes fed in pieces, or of a whole open file read in blocks of
 * 256 KiB. The engine's row is looked up once and shared by each digest.
 */
#include "state/binding.hpp"

#include <memory>

#include "base/os.hpp"
#include "base/replace_calls.hpp"

namespace multisum::state {
namespace {

const digest::DigestRow& BindingRow() {
  static const digest::DigestRow& row = *digest::FindCommand("xxh128sum");
  return row;
}

constexpr std::size_t kReadSize = 256 * 1024;

}  // namespace

void ReadyBinding() { digest::ReadyEngines(&BindingRow()); }

BindingDigest::BindingDigest() : context_(BindingRow()) {}

std::string BindingDigest::FinishText() { return digest::RenderDigestText(context_.Finish()); }

std::string BindingDigest::PeekText() const {
  // Finish runs on a copy, so the running context can still take bytes after a peek.
  digest::DigestContext copy(context_);
  return digest::RenderDigestText(copy.Finish());
}

std::optional<std::string> DigestWholeFile(int fd) {
  if (!os::Rewind(fd)) return std::nullopt;
  BindingDigest digest;
  const std::unique_ptr<char[]> buffer(new char[kReadSize]);
  for (;;) {
    const ssize_t count = os::Read(fd, buffer.get(), kReadSize);
    if (count < 0) return std::nullopt;
    // An empty file ends here at once, with the digest of no bytes.
    if (count == 0) return digest.FinishText();
    digest.Write({buffer.get(), static_cast<std::size_t>(count)});
  }
}

}  // namespace multisum::state
