// An audit's last pass begun before the walk and the list are read whole,
// with several jobs and the report going into a regular file or the null
// device, where no reader waits for its lines. The pass takes its names
// from the walk as it goes and its lines are held meanwhile (HeldOutput);
// while its window is full, the calling thread reads on: the rest of the
// walk, then the list once more through a descriptor of its own, to know
// its order. Then the held lines go out after the notices of the
// directories that the walk could not read, as they would have without an
// early start; for a list out of order (or one that fails to read) they
// are dropped instead, and the audit begins again the way it always can.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "audit/held_output.hpp"
#include "audit/list_source.hpp"
#include "audit/streamed_names.hpp"
#include "base/file_descriptor.hpp"
#include "digest/digest_table.hpp"

namespace multisum::audit {

class EarlyStart {
 public:
  // The names OPERANDS yield (MayStream) under EXPANSION but LEFT_OUT,
  // the lines going to OUTPUT.
  EarlyStart(const std::vector<std::string>& operands, expand::ExpandOptions expansion,
             const std::vector<std::string>& left_out, run::LineOutput& output);

  // Opens the second reading of LIST (as read with SELECTED and ZERO),
  // which must be a regular file; false when the system gives no
  // descriptor of its own for it.
  bool Open(const ListSource& list, int list_fd, const digest::DigestRow& selected, bool zero);

  StreamedNames& names() { return names_; }
  HeldOutput& output() { return held_; }
  // The second reading, for a pass over the list of its own.
  ListSource& list() { return *list_; }

  // One piece of reading ahead; false once everything is read and the
  // held lines are out or dropped.
  bool Step();
  // Reads the rest. True when the held lines went out, false when they
  // were dropped.
  bool Finish();

 private:
  // A piece: as many names or records as this.
  static constexpr std::size_t kPiece = 256;

  bool SurveyPiece();
  void Settle();

  StreamedNames names_;
  HeldOutput held_;
  os::FileDescriptor fd_;
  std::optional<ListSource> list_;
  bool surveying_ = false;
  bool surveyed_ = false;
  bool released_ = false;
  bool settled_ = false;
};

}  // namespace multisum::audit
