#include "state/state_writer.hpp"

#include <string>
#include <utility>

namespace multisum::state {

StateWriter::StateWriter(const StateHeader& header, Sink sink) : sink_(std::move(sink)) {
  Put(HeaderLine(header));
}

bool StateWriter::Put(std::string_view bytes) {
  if (failed_) return false;
  digest_.Write(bytes);
  failed_ = !sink_(bytes);
  return !failed_;
}

bool StateWriter::Add(std::string_view name, const StateRecord& record) {
  ++records_;
  line_.clear();
  AppendRecordLine(line_, record, name);
  return Put(line_);
}

bool StateWriter::Finish(std::string_view list_digest) {
  if (failed_) return false;
  const std::string trailer = TrailerLine(
      {.records = records_, .list_digest = std::string(list_digest),
       .state_digest = digest_.FinishText()});
  failed_ = !sink_(trailer);
  return !failed_;
}

}  // namespace multisum::state
