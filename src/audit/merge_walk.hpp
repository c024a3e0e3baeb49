// The names the operands yield and the records of a list walked together,
// in byte order of the names: the join that both the audit and the update
// are made of.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "audit/list_source.hpp"
#include "expand/file_list.hpp"
#include "expand/name_list.hpp"

namespace multisum::audit {

// One step of the walk.
struct WalkStep {
  enum class Kind {
    kRecord,       // a record of the list that names no file: RECORD
    kBoth,         // a listed name also yielded: NAME and its RECORD
    kListedOnly,   // a listed name not yielded: RECORD
    kYieldedOnly,  // a yielded name not listed: NAME
  };
  Kind kind = Kind::kRecord;
  const char* name = nullptr;
  ListRecord record;
};

// Names sorted by unsigned bytes, without repeats, that come as a walk
// finds them.
class NameFeed {
 public:
  virtual ~NameFeed() = default;
  // The name at INDEX (from 0), or null past the last one; valid for as
  // long as the feed lives.
  virtual const char* At(std::size_t index) = 0;
};

class MergeWalk {
 public:
  // NAMES: sorted by unsigned bytes, without repeats; LIST at the start of
  // a pass. Both stay the caller's.
  MergeWalk(std::span<const char* const> names, ListSource& list)
      : names_(names), list_(list) {}
  // The same over the names FEED gives.
  MergeWalk(NameFeed& feed, ListSource& list) : feed_(&feed), list_(list) {}

  // The next step; false at the end of both, or when the list failed to
  // read (the list's Error() says so).
  bool Next(WalkStep& step);

 private:
  const char* NameAt(std::size_t index) {
    if (feed_ != nullptr) return feed_->At(index);
    return index < names_.size() ? names_[index] : nullptr;
  }

  std::span<const char* const> names_;
  NameFeed* feed_ = nullptr;  // or the names above
  std::size_t next_name_ = 0;
  bool name_listed_ = false;  // the current name met a record already
  ListSource& list_;
  ListRecord record_;
  bool holding_record_ = false;
  bool list_ended_ = false;
};

// Appends to UNLISTED the NAMES that LIST lacks, in byte order, in a pass
// of its own that reads no file. False when the list failed to read.
bool CollectUnlisted(std::span<const char* const> names, ListSource& list,
                     std::vector<const char*>& unlisted);

// The names OPERANDS and NAMES_FILES yield under EXPANSION, cleaned as the
// expansion cleans the names it finds, sorted and without repeats; the
// names LEFT_OUT, cleaned the same way, are never among them. A names file that cannot be
// read leaves the names unused and says which and why.
expand::FileList YieldedNames(const std::vector<std::string>& operands,
                              const expand::NamesFiles& names_files,
                              expand::ExpandOptions expansion,
                              const std::vector<std::string>& left_out);

}  // namespace multisum::audit
