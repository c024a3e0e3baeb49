#include "run/file_step.hpp"

#include <cerrno>

#include "digest/stdin_digest.hpp"

namespace multisum::run {

FileStep::FileStep(unsigned jobs, std::size_t read_size, WorkObserver* observer)
    : observer_(observer), reads_(jobs, read_size) {}

digest::FileDigest FileStep::Digest(unsigned worker, const digest::DigestRow& row,
                                    const std::string& name,
                                    const std::optional<os::FileIdentity>& passed_over) {
  Begin(name);
  digest::FileDigest result = reads_.Digest(worker, row, name, observer_, passed_over);
  End(!result.digest);
  return result;
}

digest::FileDigest FileStep::DigestSteadily(unsigned worker, const digest::DigestRow& row,
                                          const std::string& name,
                                          const std::optional<os::FileIdentity>& passed_over) {
  Begin(name);
  digest::FileDigest result =
      reads_.Digest(worker, row, name, observer_, passed_over, /*watched=*/true);
  if (result.watch && !result.watch->Steady()) {
    result = reads_.Digest(worker, row, name, observer_, passed_over, /*watched=*/true);
  }
  End(!result.digest);
  return result;
}

FileStep::Checked FileStep::Check(unsigned worker, const digest::DigestRow& row,
                                  const std::string& name, std::string_view expected) {
  Begin(name);
  Checked checked{reads_.Digest(worker, row, name, observer_)};
  checked.matched =
      checked.result.digest && digest::RenderDigestText(*checked.result.digest) == expected;
  End(!checked.matched);
  return checked;
}

digest::FileDigest FileStep::DigestStandardInput(const digest::DigestRow& row,
                                                 std::string_view name) {
  Begin(name);
  digest::FileDigest result;
  result.digest = digest::DigestStandardInput(row, observer_);
  if (!result.digest) {
    result.failure = digest::FileFailure::kUnreadable;
    result.error = errno;
  }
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
