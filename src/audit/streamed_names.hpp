// The names an audit's operands yield, taken from the walk as the audit
// goes and kept, each once, for the passes after it.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "audit/merge_walk.hpp"
#include "expand/file_list.hpp"
#include "expand/name_list.hpp"

namespace multisum::audit {

class StreamedNames final : public NameFeed {
 public:
  // The names OPERANDS yield under EXPANSION (MayStream), in the walk's
  // byte order, which is the order of the names an audit compares; the
  // names LEFT_OUT, cleaned, are never among them.
  StreamedNames(const std::vector<std::string>& operands, expand::ExpandOptions expansion,
                const std::vector<std::string>& left_out);

  const char* At(std::size_t index) override;

  // Takes up to COUNT more names from the walk; false once it has ended.
  bool TakeSome(std::size_t count);
  bool Ended() const { return ended_; }

  // Every name, once the walk has ended.
  std::span<const char* const> All() const { return {names_.begin(), names_.end()}; }
  // The directories below the operands that could not be read, once the
  // walk has ended.
  const std::vector<expand::UnreadableDirectory>& Unreadable() const {
    return stream_.names.Unreadable();
  }

 private:
  bool TakeOne();

  expand::FileStream stream_;
  std::vector<std::string> left_out_;
  expand::NameList names_;
  std::string name_;
  bool ended_ = false;
};

// Whether the audit of OPERANDS may take its names from the walk as it
// goes: each is clean (or "."), so that the names are as the walk yields
// them, and no names file adds names of its own.
bool MayStream(const std::vector<std::string>& operands, const expand::NamesFiles& names_files);

}  // namespace multisum::audit
