/*
 * Turns a list of names into checksum lines, with the digests made by one or several jobs.
 * RunInOrder drives the steps: Next hands out a name, Work digests it and leaves the result in the
 * item, Deliver adds its line to the batch, and Flush writes the batch or lets it wait. Lines
 * still held when the run ends are written last, and the batch keeps the outcome that the caller
 * gets.
 */
#include "run/file_digests.hpp"

#include <cerrno>
#include <string_view>

#include "digest/file_digest.hpp"
#include "digest/stdin_digest.hpp"
#include "run/file_reads.hpp"
#include "run/line_holding.hpp"
#include "run/ordered_run.hpp"

namespace multisum::run {
namespace {

// The read size of the default mode.
constexpr std::size_t kOneJobReadSize = 8192;

constexpr std::string_view kStandardInputName = "-";

// Standard input as if it were a file of the run: trimmed like the digest
// without operands, and no line when a read fails.
digest::FileDigest DigestStandardInputAsFile(const digest::DigestRow& row,
                                             digest::ReadObserver* observer) {
  std::optional<std::string> digest = digest::DigestStandardInput(row, observer);
  // errno is taken right after the failed digest, before another call can overwrite it.
  if (!digest) return {std::nullopt, digest::FileFailure::kUnreadable, errno};
  return {std::move(digest)};
}

struct NamedFile {
  const char* name = nullptr;
  digest::FileDigest result;
};

class ChecksumSteps final : public OrderedSteps<NamedFile> {
 public:
  ChecksumSteps(const digest::DigestRow& row, std::span<const char* const> names,
                lines::LineStyle style, unsigned jobs, LineOutput& output,
                WorkObserver* observer, const SpecialNames& special, bool hold_lines)
      : row_(row),
        names_(names),
        style_(style),
        reads_(jobs, jobs <= 1 ? kOneJobReadSize : kLargeReadSize),
        batch_(output),
        observer_(observer),
        special_(special),
        holding_(hold_lines) {}

  bool Next(NamedFile& item) override {
    if (next_ == names_.size()) return false;
    // Only the pointer is kept, so the names must outlive the run.
    item.name = names_[next_++];
    return true;
  }

  void Work(NamedFile& item, unsigned /*worker*/) override {
    if (observer_ != nullptr) observer_->FileBegun(item.name);
    // The characters are compared, not the pointers: "-" may mean standard input, while "./-" is
    // always read as a file.
    item.result = special_.hyphen_is_standard_input && item.name == kStandardInputName
                      ? DigestStandardInputAsFile(row_, observer_)
                      : reads_.Digest(row_, item.name, observer_, special_.output);
    if (observer_ != nullptr) observer_->FileEnded(!item.result.digest);
  }

  bool Deliver(NamedFile& item) override {
    // A file without a digest yields no line, yet true lets the files after it have theirs.
    if (!item.result.digest) return true;
    return batch_.AddResult(lines::ChecksumLine(
        row_, digest::RenderDigestText(*item.result.digest), item.name, style_));
  }

  bool Flush() override {
    // Lines that may wait are no failure: they stay in the batch for a later Flush or for
    // FlushHeld.
    if (holding_.MayWait(batch_.HeldBytes())) return true;
    holding_.Released();
    return batch_.Flush();
  }

  // Writes the lines still held at the end of the run.
  bool FlushHeld() { return batch_.Flush(); }

  os::WriteOutcome Failure() const { return batch_.Failure(); }

 private:
  const digest::DigestRow& row_;
  std::span<const char* const> names_;
  std::size_t next_ = 0;
  lines::LineStyle style_;
  // Reads 8192 bytes at a time for one job, 256 * 1024 = 262144 for two or more.
  FileReads reads_;
  LineBatch batch_;
  WorkObserver* observer_;
  SpecialNames special_;
  LineHolding holding_;
};

}  // namespace

os::WriteOutcome WriteChecksumLines(const digest::DigestRow& row,
                                    std::span<const char* const> names, lines::LineStyle style,
                                    unsigned jobs, LineOutput& output,
                                    WorkObserver* observer, const SpecialNames& special,
                                    bool hold_lines) {
  ChecksumSteps steps(row, names, style, jobs, output, observer, special, hold_lines);
  // A run that stopped early skips this last write. The result of FlushHeld can be dropped, since
  // Failure asks the same batch.
  if (RunInOrder(steps, jobs)) steps.FlushHeld();
  return steps.Failure();
}

}  // namespace multisum::run
