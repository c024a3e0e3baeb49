#include "verify/verify_list.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "base/message.hpp"
#include "base/os.hpp"
#include "digest/file_digest.hpp"
#include "lines/checksum_line.hpp"
#include "lines/list_cursor.hpp"
#include "run/line_holding.hpp"
#include "run/ordered_run.hpp"

namespace multisum::verify {
namespace {

using lines::ListCursor;

// One record of a list that says something: a line in none of the accepted
// forms, a file to verify, or the read of the list that failed.
struct ListItem {
  enum class Kind { kImproper, kChecksum, kListFailed };
  Kind kind = Kind::kImproper;
  std::size_t line_number = 0;
  // For kChecksum: the algorithm, the name as to open, the digest in
  // lowercase hexadecimal.
  const digest::DigestRow* row = nullptr;
  std::string name;
  std::string digest_text;
  digest::FileDigest result;   // for kChecksum, once worked on
  bool matched = false;        // the digest is the listed one
  int error = 0;               // for kListFailed
};

}  // namespace

// The lines of one list as an ordered run: read and parsed one at a time in
// the list's order, the files digested by the workers, each line's report
// and warnings delivered in the order of the lines.
class ListVerifier::ListSteps final : public run::Steps<ListItem> {
 public:
  ListSteps(ListVerifier& verifier, int fd, std::string_view list_name)
      : verifier_(verifier),
        options_(verifier.options_),
        cursor_(fd, {.selected = verifier.selected_, .zero = options_.zero}),
        list_name_(list_name),
        batch_(verifier.output_),
        check_(options_, list_name, batch_),
        holding_(verifier.hold_lines_) {}

  bool Next(ListItem& item) override {
    if (list_failed_) return false;
    for (;;) {
      const ListCursor::Step step = cursor_.Next();
      if (step == ListCursor::Step::kEnd) return false;
      if (step == ListCursor::Step::kFailed) {
        // Told in its place, after the lines read before it.
        list_failed_ = true;
        item.kind = ListItem::Kind::kListFailed;
        item.error = cursor_.error();
        return true;
      }
      const lines::Record& record = cursor_.record();
      if (record.Skipped()) continue;
      item.line_number = record.number();
      if (record.Improper()) {
        item.kind = ListItem::Kind::kImproper;
        return true;
      }
      item.kind = ListItem::Kind::kChecksum;
      item.row = &record.row();
      item.name.assign(record.name());
      record.DigestHex(item.digest_text);
      if (verifier_.names_observer_ != nullptr) verifier_.names_observer_->NameFound(record.name());
      return true;
    }
  }

  void Work(ListItem& item, run::Worker& worker) override {
    if (item.kind != ListItem::Kind::kChecksum) return;
    run::FileStep::Checked checked = verifier_.step_.Check(worker, *item.row,
                                                           item.name, item.digest_text);
    item.result = std::move(checked.result);
    item.matched = checked.matched;
  }

  bool Deliver(ListItem& item) override {
    switch (item.kind) {
      case ListItem::Kind::kListFailed:
        return batch_.AddNotice(Message(list_name_, std::strerror(item.error)));
      case ListItem::Kind::kImproper:
        return check_.Improper(item.line_number);
      case ListItem::Kind::kChecksum:
        return check_.Listed(item.name, item.result, item.matched);
    }
    return true;
  }

  bool Flush() override {
    if (holding_.MayWait(batch_.HeldBytes())) return true;
    holding_.Released();
    return batch_.Flush();
  }

  // Writes the lines still held at the end of the list.
  bool FlushHeld() { return batch_.Flush(); }

  bool ListFailed() const { return list_failed_; }
  const check::CheckCounts& counts() const { return check_.counts(); }
  os::WriteOutcome Failure() const { return batch_.Failure(); }

 private:
  ListVerifier& verifier_;
  const check::CheckOptions& options_;
  ListCursor cursor_;
  std::string_view list_name_;
  run::LineBatch batch_;
  check::ListCheck check_;
  run::LineHolding holding_;
  bool list_failed_ = false;
};

ListVerifier::ListVerifier(const digest::DigestRow* selected, check::CheckOptions options,
                           unsigned jobs, run::LineOutput& output,
                           run::WorkObserver* observer, bool hold_lines)
    : selected_(selected),
      options_(options),
      workers_(jobs, run::kLargeReadSize),
      output_(output),
      observer_(observer),
      step_(observer),
      hold_lines_(hold_lines) {}

bool ListVerifier::VerifyListFile(const std::string& list_name) {
  const os::FileDescriptor fd = os::OpenForReading(list_name);
  if (!fd.IsOpen()) {
    WriteMessage(list_name, std::strerror(errno));
    return false;
  }
  return VerifyStream(fd.Get(), list_name);
}

bool ListVerifier::VerifyStandardInput() {
  return VerifyStream(STDIN_FILENO, kStandardInputSubject);
}

bool ListVerifier::VerifyStream(int fd, std::string_view list_name) {
  ListSteps steps(*this, fd, list_name);
  if (!run::RunInOrder(steps, workers_) || !steps.FlushHeld()) {
    write_failure_ = steps.Failure();
    return false;
  }
  if (steps.ListFailed()) return false;
  return Conclude(list_name, steps.counts());
}

bool ListVerifier::Conclude(std::string_view list_name, const check::CheckCounts& counts) {
  if (counts.files == 0) {
    WriteMessage(list_name, "no properly formatted checksum lines found");
    return false;
  }
  const bool passed = check::Conclude(counts, options_, output_);
  if (options_.ignore_missing && counts.verified == 0) {
    WriteMessage(list_name, "no file was verified");
    return false;
  }
  return passed;
}

void ListVerifier::WriteMessage(std::string_view list_name, std::string_view text) {
  output_.WriteNotice(Message(list_name, text));
}

}  // namespace multisum::verify
