/*
 * Feeds a merge walk with names pulled from the expansion one at a time, as an index is asked for,
 * and keeps them so that later passes read them again without a new walk.
 */
#include "audit/streamed_names.hpp"

#include <algorithm>

#include "base/path_clean.hpp"

namespace multisum::audit {

StreamedNames::StreamedNames(const std::vector<std::string>& operands,
                             expand::ExpandOptions expansion,
                             const std::vector<std::string>& left_out)
    : stream_(expand::StreamFileList(operands, {}, expansion)) {
  for (const std::string& name : left_out) left_out_.push_back(CleanPathAcrossLinks(name));
}

const char* StreamedNames::At(std::size_t index) {
  while (index >= names_.size() && TakeOne()) {
  }
  return index < names_.size() ? names_.begin()[static_cast<std::ptrdiff_t>(index)] : nullptr;
}

bool StreamedNames::TakeSome(std::size_t count) {
  for (std::size_t i = 0; i < count && TakeOne(); ++i) {
  }
  // The end is learned only by asking past the last name: with two names in the walk, TakeSome(2)
  // still returns true and the next call false.
  return !ended_;
}

bool StreamedNames::TakeOne() {
  while (!ended_) {
    ended_ = !stream_.names.Next(name_);
    if (ended_) break;
    // Names are compared and kept as the walk gives them, neither cleaned nor sorted here, which
    // is why operands must pass MayStream first.
    if (std::find(left_out_.begin(), left_out_.end(), name_) != left_out_.end()) continue;
    names_.Add(name_);
    return true;
  }
  return false;
}

bool MayStream(const std::vector<std::string>& operands, const expand::NamesFiles& names_files) {
  return names_files.paths.empty() &&
         std::all_of(operands.begin(), operands.end(),
                     // "." is walked as the entries of the working
                     // directory, which are clean names.
                     [](const std::string& operand) {
                       return operand == "." || IsCleanPath(operand);
                     });
}

}  // namespace multisum::audit
