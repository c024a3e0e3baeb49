// The step that every mode takes for one file of its run.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/os.hpp"
#include "digest/digest_table.hpp"
#include "digest/file_digest.hpp"
#include "run/work_observer.hpp"
#include "run/workers.hpp"

namespace multisum::run {

// One file on the worker that takes it: the observer, when there is one,
// told that work on it begins; its digest made through the worker's read
// buffer and each piece told; the observer told that it ended. Every method
// is callable from every worker at once.
class FileStep {
 public:
  // A file digest and whether it is the one a list gives.
  struct Checked {
    digest::FileDigest result;
    bool matched = false;
  };

  explicit FileStep(WorkObserver* observer) : observer_(observer) {}

  // The digest of NAME under ROW, made by WORKER; none, unread, for the
  // file PASSED_OVER names. Failed when there is none.
  // MORE: the same reading gives the digests of these rows too.
  digest::FileDigest Digest(Worker& worker, const digest::DigestRow& row,
                            const std::string& name,
                            const os::PassedOver& passed_over = {},
                            digest::MoreRows more = {});

  // Digest with a watch on the file's status (digest::ReadingWatch). A
  // file whose status moved while it was read is read once more, and that
  // reading is the one returned, steady or not: a file being written is
  // never judged by one reading alone.
  digest::FileDigest DigestSteadily(Worker& worker, const digest::DigestRow& row,
                                    const std::string& name,
                                    const os::PassedOver& passed_over);

  // Digest, matched when the digest text is EXPECTED; failed when not.
  Checked Check(Worker& worker, const digest::DigestRow& row, const std::string& name,
                std::string_view expected, const os::PassedOver& passed_over = {});

  // Standard input under ROW, trimmed like the digest without operands, as
  // the file NAME of the run; none when a read fails. MORE: the same
  // reading gives the digests of these rows too.
  digest::FileDigest DigestStandardInput(const digest::DigestRow& row, std::string_view name,
                                         digest::MoreRows more = {});

 private:
  void Begin(std::string_view name);
  void End(bool failed);

  WorkObserver* observer_;
};

}  // namespace multisum::run
