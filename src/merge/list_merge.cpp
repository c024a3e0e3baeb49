#include "merge/list_merge.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <queue>

#include "lines/checksum_line.hpp"
#include "merge/list_cursor.hpp"

namespace multisum::merge {
namespace {

// Lines are gathered into writes of about this size.
constexpr std::size_t kWriteSize = 64 * 1024;

std::string Message(std::string_view subject, std::string_view text) {
  std::string message = "multisum: ";
  message.append(subject).append(": ").append(text).append("\n");
  return message;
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
      cursors.push_back(std::make_unique<ListCursor>(list, os::FileDescriptor(), STDIN_FILENO,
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

// The merge itself: a heap holds the lists whose current line is not yet
// taken, smallest name first and, among equal names, the list given first.
class Merger {
 public:
  Merger(std::vector<std::unique_ptr<ListCursor>> cursors, bool zero, run::LineOutput& output)
      : cursors_(std::move(cursors)),
        line_end_(zero ? '\0' : '\n'),
        batch_(output),
        heap_(Later{&cursors_}) {}

  MergeOutcome Run() {
    for (std::size_t index = 0; index < cursors_.size() && !stopped_; ++index) {
      if (Next(index)) heap_.push(index);
    }
    while (!heap_.empty() && !stopped_ && !batch_.Failure().Failed()) TakeSmallestName();
    batch_.Flush();
    return {passed_, batch_.Failure()};
  }

 private:
  // Orders the heap so that its top is the smallest name, then the first list.
  struct Later {
    const std::vector<std::unique_ptr<ListCursor>>* cursors;
    bool operator()(std::size_t a, std::size_t b) const {
      const int order = (*cursors)[a]->name().compare((*cursors)[b]->name());
      return order > 0 || (order == 0 && a > b);
    }
  };

  // Every line of the smallest name, from every list and however often one
  // list repeats it: written once when their digests agree, not at all when
  // they differ. Nothing when a list stops the merge on the way.
  void TakeSmallestName() {
    const ListCursor& first = *cursors_[heap_.top()];
    const std::string name = first.name();
    const std::string digest = first.digest_text();
    const std::string line = first.line();
    std::vector<std::size_t> lists;  // in the order given, each once
    bool agree = true;
    while (!heap_.empty() && cursors_[heap_.top()]->name() == name) {
      const std::size_t index = heap_.top();
      heap_.pop();
      lists.push_back(index);
      for (;;) {
        agree = agree && cursors_[index]->digest_text() == digest;
        if (!Next(index)) break;
        if (cursors_[index]->name() != name) {
          heap_.push(index);
          break;
        }
      }
      if (stopped_) return;
    }
    if (agree) {
      Write(line);
    } else {
      ReportConflict(name, lists);
    }
  }

  // Moves list INDEX to its next checksum line; true when it has one. A
  // line that cannot be merged stops the merge.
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
      case ListCursor::Step::kOutOfOrder:
        StopAtLine(cursor, "name out of byte order");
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

  void Stop(const std::string& message) {
    batch_.AddNotice(message);
    passed_ = false;
    stopped_ = true;
  }

  void ReportConflict(const std::string& name, const std::vector<std::size_t>& lists) {
    std::string text = "different digests in ";
    for (std::size_t index : lists) {
      if (index != lists.front()) text.append(", ");
      text.append(cursors_[index]->list_name());
    }
    batch_.AddNotice(Message(lines::NameForLine(name), text));
    passed_ = false;
  }

  void Write(const std::string& line) {
    batch_.AddResult(line);
    batch_.AddResult(std::string_view(&line_end_, 1));
    held_ += line.size() + 1;
    if (held_ < kWriteSize) return;
    batch_.Flush();
    held_ = 0;
  }

  std::vector<std::unique_ptr<ListCursor>> cursors_;
  char line_end_;
  run::LineBatch batch_;
  std::priority_queue<std::size_t, std::vector<std::size_t>, Later> heap_;
  std::size_t held_ = 0;  // result bytes added since the last write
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
