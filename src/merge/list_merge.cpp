#include "merge/list_merge.hpp"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/message.hpp"
#include "lines/checksum_line.hpp"
#include "merge/list_cursor.hpp"

namespace multisum::merge {
namespace {

// Lines are gathered into writes of about this size.
constexpr std::size_t kWriteSize = 64 * 1024;

// How messages name standard input as a list, as verification does.
constexpr std::string_view kStandardInputName = "standard input";

// The order of A and B by unsigned bytes, a prefix first, taken eight bytes
// at a time: the names of a list share long leading parts (a directory, a
// numbering), so they differ late, and comparing them is most of a merge.
int CompareNames(std::string_view a, std::string_view b) {
  const std::size_t shorter = std::min(a.size(), b.size());
  std::size_t at = 0;
  for (; at + 8 <= shorter; at += 8) {
    std::uint64_t word_a = 0;
    std::uint64_t word_b = 0;
    std::memcpy(&word_a, a.data() + at, 8);
    std::memcpy(&word_b, b.data() + at, 8);
    if (word_a == word_b) continue;
    if constexpr (std::endian::native == std::endian::little) {
      word_a = __builtin_bswap64(word_a);
      word_b = __builtin_bswap64(word_b);
    }
    return word_a < word_b ? -1 : 1;
  }
  for (; at < shorter; ++at) {
    const auto byte_a = static_cast<unsigned char>(a[at]);
    const auto byte_b = static_cast<unsigned char>(b[at]);
    if (byte_a != byte_b) return byte_a < byte_b ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The cursors of every list, in the order given; none when one of them
// cannot be opened, each such list reported to OUTPUT.
std::vector<std::unique_ptr<ListCursor>> OpenLists(const std::vector<std::string>& lists,
                                                   MergeOptions options,
                                                   run::LineOutput& output) {
  std::vector<std::unique_ptr<ListCursor>> cursors;
  bool opened = true;
  for (const std::string& list : lists) {
    if (list == kStandardInputList) {
      cursors.push_back(std::make_unique<ListCursor>(std::string(kStandardInputName),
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

// The merge itself. A binary heap of list indices holds the lists that have
// a line not yet taken, ordered by that line's name and, among equal names,
// by the list given first; heap_[0] is the next to take. When the first list
// moves on, its entry sinks to its new place (one comparison per level, two
// where both children are there), which for lists that hold runs of
// neighbouring names is two comparisons a line.
//
// Result lines gather in out_ and go out about kWriteSize at a time; a
// message first sends out the lines before it, so that the two streams
// interleave as if each line were written on its own.
class Merger {
 public:
  Merger(std::vector<std::unique_ptr<ListCursor>> cursors, bool zero, run::LineOutput& output)
      : cursors_(std::move(cursors)), line_end_(zero ? '\0' : '\n'), output_(output) {}

  MergeOutcome Run() {
    for (std::size_t index = 0; index < cursors_.size() && !stopped_; ++index) {
      if (Next(index)) heap_.push_back(index);
    }
    for (std::size_t place = heap_.size() / 2; place-- > 0;) Sink(place);
    while (!heap_.empty() && !stopped_ && !written_.Failed()) {
      if (out_.size() >= kWriteSize) Flush();
      TakeSmallestName();
    }
    Flush();
    return {passed_, written_};
  }

 private:
  const std::string& NameOf(std::size_t place) const { return cursors_[heap_[place]]->name(); }

  // Whether the list at heap place A comes after the one at B.
  bool Later(std::size_t a, std::size_t b) const {
    const int order = CompareNames(NameOf(a), NameOf(b));
    return order > 0 || (order == 0 && heap_[a] > heap_[b]);
  }

  // Moves the entry at PLACE down to where neither child comes before it.
  void Sink(std::size_t place) {
    for (;;) {
      std::size_t first = place;
      const std::size_t left = 2 * place + 1;
      if (left < heap_.size() && Later(first, left)) first = left;
      if (left + 1 < heap_.size() && Later(first, left + 1)) first = left + 1;
      if (first == place) return;
      std::swap(heap_[place], heap_[first]);
      place = first;
    }
  }

  // Drops the list at the top, which has no line left.
  void DropTop() {
    heap_.front() = heap_.back();
    heap_.pop_back();
    if (!heap_.empty()) Sink(0);
  }

  // Every line of the smallest name, from every list and however often one
  // list repeats it: written once, the first one's line, when their digests
  // agree; not at all when they differ, nor when a list stops the merge on
  // the way. The first line is put out at once, before its list moves on,
  // and taken back if it must not stand.
  void TakeSmallestName() {
    const ListCursor& first = *cursors_[heap_.front()];
    name_.assign(first.name());
    digest_.assign(first.digest_text());
    const std::size_t taken_back_to = out_.size();
    out_.append(first.line()).push_back(line_end_);
    lists_.clear();
    bool agree = true;
    while (!heap_.empty() && NameOf(0) == name_) {
      const std::size_t index = heap_.front();
      lists_.push_back(index);
      bool has_line = true;
      int order = 0;  // of the list's next name to name_
      do {
        agree = agree && cursors_[index]->digest_text() == digest_;
        has_line = Next(index);
        if (has_line) order = CompareNames(cursors_[index]->name(), name_);
      } while (has_line && order == 0);
      if (has_line && order < 0) StopAtLine(*cursors_[index], "name out of byte order");
      if (stopped_) {
        out_.resize(taken_back_to);
        return;
      }
      if (has_line) {
        Sink(0);
      } else {
        DropTop();
      }
    }
    if (agree) return;
    out_.resize(taken_back_to);
    ReportConflict();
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

  // The lists of the name in name_, lists_, in the order given.
  void ReportConflict() {
    std::string text = "different digests in ";
    for (std::size_t index : lists_) {
      if (index != lists_.front()) text.append(", ");
      text.append(cursors_[index]->list_name());
    }
    Flush();
    output_.WriteNotice(Message(lines::NameForLine(name_), text));
    passed_ = false;
  }

  // Writes the lines taken, then the message that stopped the merge.
  void Flush() {
    if (!out_.empty() && !written_.Failed()) written_ = output_.WriteResult(out_);
    out_.clear();
    if (!pending_message_.empty()) output_.WriteNotice(pending_message_);
    pending_message_.clear();
  }

  std::vector<std::unique_ptr<ListCursor>> cursors_;
  char line_end_;
  run::LineOutput& output_;
  std::vector<std::size_t> heap_;  // list indices, see above
  std::string out_;              // result lines not yet written
  std::string name_;             // of the name being taken
  std::string digest_;           // of its first line
  std::vector<std::size_t> lists_;  // that hold it
  std::string pending_message_;  // why the merge stopped, written after out_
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
