/*
 * Reads the operand names and surveys the list's order in pieces while the audit's last pass
 * already runs, its lines held back. Each Step does one piece, names before records; once both are
 * done, Settle drops or releases the held lines. Open must succeed before the first Step.
 */
#include "audit/early_start.hpp"

#include "base/os.hpp"
#include "expand/operands.hpp"

namespace multisum::audit {

EarlyStart::EarlyStart(const std::vector<std::string>& operands, expand::ExpandOptions expansion,
                       const std::vector<std::string>& left_out, run::LineOutput& output)
    : names_(operands, expansion, left_out), held_(output) {}

bool EarlyStart::Open(const ListSource& list, int list_fd, const digest::DigestRow& selected,
                      bool zero) {
  fd_ = os::ReopenRegularFile(list_fd);
  if (!fd_.IsOpen()) return false;
  list_.emplace(std::string(list.ShownName()), selected, zero);
  list_->Keep(ListSource::Kept::kNames);
  return list_->OpenDescriptor(fd_.Get(), /*survey=*/false) && list_->Identity().has_value();
}

bool EarlyStart::Step() {
  if (settled_) return false;
  if (names_.TakeSome(kPiece)) return true;
  if (!surveyed_ && SurveyPiece()) return true;
  Settle();
  return false;
}

// Runs the remaining pieces to the end; false means the held lines were dropped and the caller
// must begin again.
bool EarlyStart::Finish() {
  while (Step()) {
  }
  return released_;
}

// The list's order, a piece of its records at a time; false once known.
bool EarlyStart::SurveyPiece() {
  if (!surveying_) {
    surveying_ = true;
    if (!list_->Begin()) {
      surveyed_ = true;
      return false;
    }
  }
  ListRecord record;
  for (std::size_t i = 0; i < kPiece; ++i) {
    // The list's end, a read error and broken order all stop here; Settle tells them apart.
    if (!list_->Next(record) || list_->OrderBroken()) {
      surveyed_ = true;
      return false;
    }
  }
  return true;
}

void EarlyStart::Settle() {
  settled_ = true;
  if (list_->OrderBroken() || !list_->Error().empty()) return held_.Discard();
  std::string notices;
  for (const expand::UnreadableDirectory& directory : names_.Unreadable()) {
    notices += expand::UnreadableDirectoryNotice(directory);
  }
  // Notices go out only on release: after a discard the caller writes them itself.
  held_.Release(notices);
  released_ = true;
}

}  // namespace multisum::audit
