/*
 * Digests a stream of names as an ordered run and writes one checksum line for each name that
 * gives a digest. WriteChecksumLines sets up the workers and the steps, then RunInOrder drives
 * them: Next pulls a name, Work digests it on a worker, Deliver puts its line in the batch and
 * Flush decides whether the batch goes out now. A refused write stays with the batch, and Failure
 * hands it to the caller at the end.
 */
#include "sums/file_digests.hpp"

#include "digest/file_digest.hpp"
#include "expand/operands.hpp"
#include "expand/standard_input.hpp"
#include "run/file_step.hpp"
#include "run/line_holding.hpp"
#include "run/ordered_run.hpp"

namespace multisum::sums {
namespace {

struct NamedFile {
  std::string name;  // its storage kept from item to item
  digest::FileDigest result;
};

class ChecksumSteps final : public run::Steps<NamedFile> {
 public:
  ChecksumSteps(const digest::DigestRow& row, expand::NameStream& names,
                lines::LineStyle style, run::LineOutput& output,
                run::WorkObserver* observer, const SpecialNames& special, bool hold_lines,
                AlsoLists* also)
      : row_(row),
        names_(names),
        style_(style),
        step_(observer),
        batch_(output),
        special_(special),
        passed_over_(special.output),
        holding_(hold_lines),
        also_(also) {
    if (also_ != nullptr) {
      // The lists besides are made known to passed_over_ here, before the run starts, because Work
      // hands it to the digest of each named file.
      also_->PassOver(passed_over_);
      more_rows_ = also_->Rows();
    }
  }

  bool Next(NamedFile& item) override { return names_.Next(item.name); }

  void Work(NamedFile& item, run::Worker& worker) override {
    item.result = special_.hyphen_is_standard_input && item.name == expand::kStandardInputName
                      ? step_.DigestStandardInput(row_, item.name, more_rows_)
                      : step_.Digest(worker, row_, item.name, passed_over_, more_rows_);
  }

  bool Deliver(NamedFile& item) override {
    // A name without a digest gets no line here or in the lists besides, and true lets the run go
    // on to the next name.
    if (!item.result.digest) return true;
    // The lists besides come first: when one refuses its lines, the run stops before this file's
    // own line is added. Failure() tells only of the batch, so the caller has to look at the
    // lists' Error() too.
    if (also_ != nullptr && !also_->Add(item.name, item.result.more_digests)) return false;
    return batch_.AddResult(lines::ChecksumLine(
        row_, lines::DigestText(*item.result.digest, style_), item.name, style_));
  }

  bool Flush() override {
    // True without a write leaves the lines in the batch, so a run that holds lines depends on
    // FlushHeld at its end.
    if (holding_.MayWait(batch_.HeldBytes())) return true;
    holding_.Released();
    return batch_.Flush();
  }

  // Writes the lines still held at the end of the run.
  bool FlushHeld() { return batch_.Flush(); }

  os::WriteOutcome Failure() const { return batch_.Failure(); }

 private:
  const digest::DigestRow& row_;
  expand::NameStream& names_;
  lines::LineStyle style_;
  run::FileStep step_;
  run::LineBatch batch_;
  SpecialNames special_;
  os::PassedOver passed_over_;  // the output's file, and the lists besides
  run::LineHolding holding_;
  AlsoLists* also_;
  digest::MoreRows more_rows_;
};

}  // namespace

os::WriteOutcome WriteChecksumLines(const digest::DigestRow& row,
                                    expand::NameStream& names, lines::LineStyle style,
                                    unsigned jobs, run::LineOutput& output,
                                    run::WorkObserver* observer, const SpecialNames& special,
                                    bool hold_lines, AlsoLists* also) {
  run::Workers workers(jobs, jobs <= 1 ? digest::OneJobReadSize(row) : run::kLargeReadSize);
  ChecksumSteps steps(row, names, style, output, observer, special, hold_lines, also);
  // The result needs no look here, since Failure() below tells of a refused last write as well.
  if (run::RunInOrder(steps, workers)) steps.FlushHeld();
  return steps.Failure();
}

}  // namespace multisum::sums
