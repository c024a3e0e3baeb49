#include "merge/list_merge.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "base/message.hpp"
#include "expand/standard_input.hpp"
#include "lines/checksum_line.hpp"
#include "lines/line_reader.hpp"
#include "lines/list_cursor.hpp"
#include "lines/list_line.hpp"
#include "lines/record_end.hpp"
#include "merge/name_tournament.hpp"

namespace multisum::merge {
namespace {

// Lines are gathered into writes of about this size.
constexpr std::size_t kWriteSize = 64 * 1024;

// The part of WHOLE that PART is, in the copy of WHOLE at COPY.
std::string_view SamePartOf(std::string_view part, std::string_view whole, const char* copy) {
  return {copy + (part.data() - whole.data()), part.size()};
}

// One list being merged: its name in messages, its descriptor (none for
// standard input) and its records.
struct MergedList {
  MergedList(std::string list_name, os::FileDescriptor fd, int fd_number, MergeOptions options)
      : name(std::move(list_name)),
        owned(std::move(fd)),
        // Merging needs each line's name and digest text, never its
        // algorithm: without a selected one, plain lines of any length count.
        cursor(fd_number,
               {.selected = options.selected, .zero = options.zero, .any_length = true}) {}

  // The current checksum line, after Merger::Next found one.
  const lines::Record& record() const { return cursor.record(); }

  std::string name;
  os::FileDescriptor owned;
  lines::ListCursor cursor;
};

// Every list, in the order given; none when one of them cannot be opened,
// each such list reported to OUTPUT.
std::vector<std::unique_ptr<MergedList>> OpenLists(const std::vector<std::string>& lists,
                                                   MergeOptions options,
                                                   run::LineOutput& output) {
  std::vector<std::unique_ptr<MergedList>> opened_lists;
  bool opened = true;
  for (const std::string& list : lists) {
    if (list == expand::kStandardInputName) {
      opened_lists.push_back(std::make_unique<MergedList>(
          std::string(kStandardInputSubject), os::FileDescriptor(), STDIN_FILENO, options));
      continue;
    }
    os::FileDescriptor fd = os::OpenForReading(list);
    if (!fd.IsOpen()) {
      output.WriteNotice(Message(list, std::strerror(errno)));
      opened = false;
      continue;
    }
    const int number = fd.Get();
    opened_lists.push_back(std::make_unique<MergedList>(list, std::move(fd), number, options));
  }
  if (!opened) opened_lists.clear();
  return opened_lists;
}

// The merge itself: the lists in a tournament of their current names
// (name_tournament.hpp), whose winner has the line that comes next.
//
// Result lines gather in out_ and go out about kWriteSize at a time; a
// message first sends out the lines before it, so that the two streams
// interleave as if each line were written on its own. out_ has room for a
// full batch and one more line of the longest and never moves, so that the
// taken name can be read where its line was put, after its list has moved
// on.
class Merger {
  // A name is part of a line, which the reader bounds.
  static_assert(lines::LineReader::kLongestLine < NameTournament::kLongestName);

 public:
  Merger(std::vector<std::unique_ptr<MergedList>> lists, bool zero, run::LineOutput& output)
      : lists_(std::move(lists)), line_end_(lines::RecordDelimiter(zero)), output_(output) {}

  MergeOutcome Run() {
    std::vector<std::optional<std::string_view>> first_names(lists_.size());
    for (std::size_t index = 0; index < lists_.size() && !stopped_; ++index) {
      if (Next(index)) first_names[index] = lists_[index]->record().name();
    }
    if (!stopped_) tournament_.Start(first_names);
    while (!stopped_ && !written_.Failed() && !tournament_.WinnerEnded()) {
      if (out_size_ >= kWriteSize) Flush();
      TakeSmallestName();
    }
    Flush();
    return {passed_, written_};
  }

 private:
  // Puts the current line of LIST out, and takes its name and digest from
  // there into name_ and digest_.
  void PutLine(std::size_t list) {
    const lines::Record& record = lists_[list]->record();
    const std::string_view line = record.text();
    char* const copy = out_.get() + out_size_;
    std::memcpy(copy, line.data(), line.size());
    copy[line.size()] = line_end_;
    out_size_ += line.size() + 1;
    digest_ = SamePartOf(record.digest_text(), line, copy);
    if (record.escaped()) {
      unescaped_name_.assign(record.name());
      name_ = unescaped_name_;
    } else {
      name_ = SamePartOf(record.name(), line, copy);
    }
  }

  // Every line of the smallest name, from every list and however often one
  // list repeats it: written once, the first one's line, when their digests
  // agree; not at all when they differ, nor when a list stops the merge on
  // the way. The first line is put out at once, before its list moves on,
  // and taken back if it must not stand.
  void TakeSmallestName() {
    const std::size_t taken_back_to = out_size_;
    PutLine(tournament_.Winner());
    holding_.clear();
    bool agree = true;
    do {
      const std::size_t list = tournament_.Winner();
      if (!holding_.empty()) agree = agree && SameDigest(list);
      holding_.push_back(list);
      if (!MoveOnFromName(list, agree)) {
        out_size_ = taken_back_to;
        return;
      }
    } while (tournament_.WinnerRepeats());
    if (agree) return;
    const std::string message = ConflictMessage();
    out_size_ = taken_back_to;
    Flush();
    output_.WriteNotice(message);
    passed_ = false;
  }

  // Moves LIST, the winner, past its lines of the name in name_, which are
  // to have its digest (else AGREE turns false), and to its next name in
  // the tournament. False when the merge stopped on the way: a line out of
  // order or one that cannot be read.
  bool MoveOnFromName(std::size_t list, bool& agree) {
    for (;;) {
      if (!Next(list)) {
        if (stopped_) return false;
        tournament_.End();
        return true;
      }
      const std::string_view name = lists_[list]->record().name();
      const Standing standing = StandingOf(name, name_);
      if (standing.order < 0) {
        StopAtLine(*lists_[list], "name out of byte order");
        return false;
      }
      if (standing.order > 0) {
        tournament_.Advance(name, standing.difference);
        return true;
      }
      agree = agree && SameDigest(list);
    }
  }

  // Whether the current line of LIST has the digest of the name's first.
  bool SameDigest(std::size_t list) const {
    return lines::SameDigestText(lists_[list]->record().digest_text(), digest_);
  }

  // Moves list INDEX to its next checksum line, past blank lines and
  // comments; true when it has one. A line that cannot be read stops the
  // merge.
  bool Next(std::size_t index) {
    MergedList& list = *lists_[index];
    for (;;) {
      switch (list.cursor.Next()) {
        case lines::ListCursor::Step::kRecord:
          break;
        case lines::ListCursor::Step::kEnd:
          return false;
        case lines::ListCursor::Step::kFailed:
          Stop(Message(list.name, std::strerror(list.cursor.error())));
          return false;
      }
      const lines::Record& record = list.record();
      if (record.kind() == lines::Record::Kind::kChecksum) return true;
      if (record.Improper()) {
        StopAtLine(list, "improperly formatted checksum line");
        return false;
      }
    }
  }

  void StopAtLine(const MergedList& list, std::string_view text) {
    Stop(Message(list.name + ": " + std::to_string(list.record().number()),
                 std::string(text) + "; the merged list ends before it"));
  }

  // Ends the merge; the lines already taken still go out, before MESSAGE.
  void Stop(const std::string& message) {
    stopped_ = true;
    passed_ = false;
    pending_message_ = message;
  }

  // The message for the name in name_, whose lists holding_ holds in the
  // order given, when their digests differ.
  std::string ConflictMessage() const {
    std::string text = "different digests in ";
    for (std::size_t index : holding_) {
      if (index != holding_.front()) text.append(", ");
      text.append(lists_[index]->name);
    }
    return Message(lines::NameForLine(name_), text);
  }

  // Writes the lines taken, then the message that stopped the merge.
  void Flush() {
    if (out_size_ > 0 && !written_.Failed()) {
      written_ = output_.WriteResult({out_.get(), out_size_});
    }
    out_size_ = 0;
    if (!pending_message_.empty()) output_.WriteNotice(pending_message_);
    pending_message_.clear();
  }

  std::vector<std::unique_ptr<MergedList>> lists_;
  NameTournament tournament_;
  char line_end_;  // a line of a CR LF list loses its carriage return
  run::LineOutput& output_;
  // Result lines not yet written: a batch and the line that ends it.
  static constexpr std::size_t kOutRoom = kWriteSize + lines::LineReader::kLongestLine + 1;
  std::unique_ptr<char[]> out_ = std::make_unique_for_overwrite<char[]>(kOutRoom);
  std::size_t out_size_ = 0;
  std::string_view name_;           // of the name being taken: in out_ or below
  std::string unescaped_name_;      // an escaped name being taken, unescaped
  std::string_view digest_;         // of its first line, in out_
  std::vector<std::size_t> holding_;  // the lists that hold it, in the order given
  std::string pending_message_;     // why the merge stopped, written after out_
  os::WriteOutcome written_;
  bool passed_ = true;
  bool stopped_ = false;
};

}  // namespace

MergeOutcome MergeLists(const std::vector<std::string>& lists, MergeOptions options,
                        run::LineOutput& output) {
  std::vector<std::unique_ptr<MergedList>> opened = OpenLists(lists, options, output);
  if (opened.size() != lists.size()) return {false, {}};
  return Merger(std::move(opened), options.zero, output).Run();
}

}  // namespace multisum::merge
