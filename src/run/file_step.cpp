/*
 * Puts each digest between two observer calls, FileBegun before and FileEnded after, so that a
 * file counts once however often it is read. The methods differ in what happens in between: a
 * single reading, a second one for an unsteady file, a comparison with an expected digest, or
 * standard input. Without an observer the digests are made just the same.
 */
#include "run/file_step.hpp"

#include "digest/stdin_digest.hpp"

namespace multisum::run {

digest::FileDigest FileStep::Digest(Worker& worker, const digest::DigestRow& row,
                                    const std::string& name,
                                    const os::PassedOver& passed_over,
                                    digest::MoreRows more) {
  Begin(name);
  digest::FileDigest result =
      worker.Digest(row, name, observer_, passed_over, digest::Watch::kNone, more);
  End(!result.digest);
  return result;
}

digest::FileDigest FileStep::DigestSteadily(Worker& worker, const digest::DigestRow& row,
                                          const std::string& name,
                                          const os::PassedOver& passed_over) {
  Begin(name);
  digest::FileDigest result =
      worker.Digest(row, name, observer_, passed_over, digest::Watch::kAfter);
  // Read again, this time with its status taken before too: a file changed
  // within the tick before the first reading began is steady once it holds
  // still while it is read.
  if (result.watch && !result.watch->Steady()) {
    // The second result replaces the first and is returned even if it is unsteady again, so a file
    // is read at most twice here.
    result = worker.Digest(row, name, observer_, passed_over, digest::Watch::kBeforeAndAfter);
  }
  End(!result.digest);
  return result;
}

FileStep::Checked FileStep::Check(Worker& worker, const digest::DigestRow& row,
                                  const std::string& name, std::string_view expected,
                                  const os::PassedOver& passed_over) {
  Begin(name);
  Checked checked{worker.Digest(row, name, observer_, passed_over)};
  // The digest is tested first, as a failed reading has no text to compare. The match is exact, so
  // the expected text must have the very form that RenderDigestText gives.
  checked.matched =
      checked.result.digest && digest::RenderDigestText(*checked.result.digest) == expected;
  // A mismatch is reported as failed too, although the file was read and its digest is in the
  // result.
  End(!checked.matched);
  return checked;
}

digest::FileDigest FileStep::DigestStandardInput(const digest::DigestRow& row,
                                                 std::string_view name,
                                                 digest::MoreRows more) {
  // The name serves the observer alone; the digest does not depend on it.
  Begin(name);
  digest::FileDigest result = digest::DigestStandardInput(row, observer_, more);
  End(!result.digest);
  return result;
}

void FileStep::Begin(std::string_view name) {
  if (observer_ != nullptr) observer_->FileBegun(name);
}

void FileStep::End(bool failed) {
  if (observer_ != nullptr) observer_->FileEnded(failed);
}

}  // namespace multisum::run
