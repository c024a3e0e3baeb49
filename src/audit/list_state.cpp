#include "audit/list_state.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "base/message.hpp"
#include "base/os.hpp"

namespace multisum::audit {

std::string StatePathOf(const std::string& list_path) {
  return list_path + std::string(state::kStateSuffix);
}

ListState::ListState(const digest::DigestRow& row, bool zero) : row_(row), zero_(zero) {}

bool ListState::Find(const std::string& state_path, bool requested) {
  name_ = state_path;
  struct stat status {};
  // A list whose name is as long as a name may be has no room for one.
  return requested || os::StatusOfLink(name_, status) ||
         (errno != ENOENT && errno != ENAMETOOLONG);
}

bool ListState::Prepare(bool locked) {
  if (!replacement_.Prepare(name_, locked)) return false;
  os::FileDescriptor fd = os::OpenForReading(name_);
  if (fd.IsOpen()) reader_.emplace(std::move(fd));
  return true;
}

void ListState::Check(const std::optional<std::string>& list_digest, run::LineOutput& output) {
  if (!reader_) return;
  const state::StateProblem problem =
      list_digest ? reader_->Check({std::string(row_.command), zero_}, *list_digest)
                  : state::StateProblem::kUnreadable;
  serving_ = problem == state::StateProblem::kNone;
  if (serving_) return;
  output.WriteNotice(Message(name_, std::string(state::ProblemWords(problem))
                                        .append(": ignored, every listed file is read")));
}

void ListState::BeginPass() { in_step_ = serving_ && reader_->Begin(); }

state::StateRecord ListState::Next(std::string_view name) {
  state::StateRecord record;
  if (in_step_ && reader_->Next(record) && record.name == name) return record;
  // Once out of step, the rest of the state tells nothing of the entries.
  in_step_ = false;
  record = {};
  record.name = std::string(name);
  return record;
}

bool ListState::Create() {
  if (!replacement_.Create()) return false;
  writer_.emplace(state::StateHeader{std::string(row_.command), zero_},
                  [this](std::string_view bytes) { return replacement_.Write(bytes); });
  return true;
}

bool ListState::Add(const state::StateRecord& record) { return writer_->Add(record); }

bool ListState::Commit(std::string_view list_digest) {
  return writer_->Finish(list_digest) && replacement_.Commit();
}

bool ListState::Finish(std::string_view list_digest) {
  return writer_->Finish(list_digest) && replacement_.Finish();
}

}  // namespace multisum::audit
