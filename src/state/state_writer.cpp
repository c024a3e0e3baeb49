/*
 * Header and record lines gather in held_, and once it reaches 64 KiB the piece goes into the
 * digest and then to the sink. The constructor only stores the header, so the first piece begins
 * with it. Finish puts what is left, then the trailer.
 */
#include "state/state_writer.hpp"

#include <utility>

namespace multisum::state {
namespace {

// The bytes gathered before they are put.
constexpr std::size_t kPiece = 64 * 1024;

}  // namespace

StateWriter::StateWriter(const StateHeader& header, Sink sink)
    : sink_(std::move(sink)), held_(HeaderLine(header)) {
  held_.reserve(kPiece + 4096);
}

bool StateWriter::Put() {
  // A refusal sticks: later pieces reach neither the digest nor the sink.
  if (failed_) return false;
  digest_.Write(held_);
  failed_ = !sink_(held_);
  held_.clear();
  return !failed_;
}

bool StateWriter::Added() {
  ++records_;
  // 65,535 held bytes wait; 65,536 are put.
  return held_.size() < kPiece ? !failed_ : Put();
}

bool StateWriter::Add(std::string_view name, const StateRecord& record) {
  AppendRecordLine(held_, record, name);
  return Added();
}

bool StateWriter::AddLine(std::string_view line) {
  held_.append(line).push_back('\n');
  return Added();
}

bool StateWriter::AddLine(std::string_view line, std::size_t name_at, os::Timestamp verified) {
  AppendWithReading(held_, line, name_at, verified);
  return Added();
}

bool StateWriter::Finish(std::string_view list_digest) {
  if (!Put()) return false;
  const std::string trailer = TrailerLine(
      {.records = records_, .list_digest = std::string(list_digest),
       .state_digest = digest_.FinishText()});
  // Sent past Put, since the digest is finished and must not cover the trailer's own bytes.
  failed_ = !sink_(trailer);
  return !failed_;
}

}  // namespace multisum::state
