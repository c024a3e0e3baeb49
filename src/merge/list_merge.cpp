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
#include "lines/list_line.hpp"
#include "lines/record_end.hpp"
#include "merge/list_cursor.hpp"
#include "merge/name_tournament.hpp"

namespace multisum::merge {
namespace {

// Lines are gathered into writes of about this size.
constexpr std::size_t kWriteSize = 64 * 1024;

// The part of WHOLE that PART is, in the copy of WHOLE at COPY.
std::string_view SamePartOf(std::string_view part, std::string_view whole, const char* copy) {
  return {copy + (part.data() - whole.data()), part.size()};
}

// The cursors of every list, in the order given; none when one of them
// cannot be opened, each such list reported to OUTPUT.
std::vector<std::unique_ptr<ListCursor>> OpenLists(const std::vector<std::string>& lists,
                                                   MergeOptions options,
                                                   run::LineOutput& output) {
  std::vector<std::unique_ptr<ListCursor>> cursors;
  bool opened = true;
  for (const std::string& list : lists) {
    if (list == expand::kStandardInputName) {
      cursors.push_back(std::make_unique<ListCursor>(std::string(kStandardInputSubject),
                                                     os::FileDescriptor(), STDIN_FILENO,
                                                     options.zero, options.selected));
      continue;
    }
    os::FileDescriptor fd = os::OpenForReading(list);
    if (!fd.IsOpen()) {
      output.WriteNotice(Message(list, std::strerror(errno)));
      opened = false;
      continue;
    }
    const int number = fd.Get();
    cursors.push_back(std::make_unique<ListCursor>(list, std::move(fd), number, options.zero,
                                                   options.selected));
  }
  if (!opened) cursors.clear();
  return cursors;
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
  Merger(std::vector<std::unique_ptr<ListCursor>> cursors, bool zero, run::LineOutput& output)
      : cursors_(std::move(cursors)), line_end_(lines::RecordDelimiter(zero)), output_(output) {}

  MergeOutcome Run() {
    std::vector<std::optional<std::string_view>> first_names(cursors_.size());
    for (std::size_t index = 0; index < cursors_.size() && !stopped_; ++index) {
      if (Next(index)) first_names[index] = cursors_[index]->name();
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
    const ListCursor& cursor = *cursors_[list];
    const std::string_view line = cursor.line();
    char* const copy = out_.get() + out_size_;
    std::memcpy(copy, line.data(), line.size());
    copy[line.size()] = line_end_;
    out_size_ += line.size() + 1;
    digest_ = SamePartOf(cursor.digest_text(), line, copy);
    if (cursor.escaped()) {
      unescaped_name_.assign(cursor.name());
      name_ = unescaped_name_;
    } else {
      name_ = SamePartOf(cursor.name(), line, copy);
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
    lists_.clear();
    bool agree = true;
    do {
      const std::size_t list = tournament_.Winner();
      if (!lists_.empty()) agree = agree && SameDigest(list);
      lists_.push_back(list);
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
      const Standing standing = StandingOf(cursors_[list]->name(), name_);
      if (standing.order < 0) {
        StopAtLine(*cursors_[list], "name out of byte order");
        return false;
      }
      if (standing.order > 0) {
        tournament_.Advance(cursors_[list]->name(), standing.difference);
        return true;
      }
      agree = agree && SameDigest(list);
    }
  }

  // Whether the current line of LIST has the digest of the name's first.
  bool SameDigest(std::size_t list) const {
    return lines::SameDigestText(cursors_[list]->digest_text(), digest_);
  }

  // Moves list INDEX to its next checksum line; true when it has one. A
  // line that cannot be read stops the merge.
  bool Next(std::size_t index) {
    ListCursor& cursor = *cursors_[index];
    switch (cursor.Advance()) {
      case ListCursor::Step::kLine:
        return true;
      case ListCursor::Step::kEnd:
        return false;
      case ListCursor::Step::kImproper:
        StopAtLine(cursor, "improperly formatted checksum line");
        return false;
      case ListCursor::Step::kFailed:
        Stop(Message(cursor.list_name(), std::strerror(cursor.error())));
        return false;
    }
    return false;
  }

  void StopAtLine(const ListCursor& cursor, std::string_view text) {
    Stop(Message(cursor.list_name() + ": " + std::to_string(cursor.line_number()),
                 std::string(text) + "; the merged list ends before it"));
  }

  // Ends the merge; the lines already taken still go out, before MESSAGE.
  void Stop(const std::string& message) {
    stopped_ = true;
    passed_ = false;
    pending_message_ = message;
  }

  // The message for the name in name_, whose lists lists_ holds in the
  // order given, when their digests differ.
  std::string ConflictMessage() const {
    std::string text = "different digests in ";
    for (std::size_t index : lists_) {
      if (index != lists_.front()) text.append(", ");
      text.append(cursors_[index]->list_name());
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

  std::vector<std::unique_ptr<ListCursor>> cursors_;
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
  std::vector<std::size_t> lists_;  // that hold it, in the order given
  std::string pending_message_;     // why the merge stopped, written after out_
  os::WriteOutcome written_;
  bool passed_ = true;
  bool stopped_ = false;
};

}  // namespace

MergeOutcome MergeLists(const std::vector<std::string>& lists, MergeOptions options,
                        run::LineOutput& output) {
  std::vector<std::unique_ptr<ListCursor>> cursors = OpenLists(lists, options, output);
  if (cursors.size() != lists.size()) return {false, {}};
  return Merger(std::move(cursors), options.zero, output).Run();
}

}  // namespace multisum::merge
