// The lists that -also writes beside a file digest's output: for each
// command named, the list that command would write for the same names,
// from the same readings of the files.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/list_replacement.hpp"
#include "base/os.hpp"
#include "digest/digest_table.hpp"
#include "digest/file_digest.hpp"
#include "lines/checksum_line.hpp"

namespace multisum::sums {

// One list: its command's row, the file it goes to, and its lines' form.
struct AlsoList {
  const digest::DigestRow* row = nullptr;
  std::string file;
  lines::LineStyle style;
};

// The lists of a run, each written to a temporary beside its file and
// renamed over it only once the run wrote every line of its own output, as
// an update writes a list; a list not committed leaves its file as it was.
class AlsoLists {
 public:
  explicit AlsoLists(const std::vector<AlsoList>& lists);

  bool empty() const { return lists_.empty(); }

  // Finds, locks and opens each file and makes its temporary; false, with
  // Error(), at the first that fails.
  bool Prepare(const std::function<void(const std::string&)>& notice);

  // The rows whose digests each reading makes besides the run's own.
  digest::MoreRows Rows() const { return rows_; }

  // The files the run passes over: each list as it was and its temporary.
  void PassOver(os::PassedOver& passed_over) const;

  // Adds NAME's line to each list, from the digests the reading made;
  // false, with Error(), once a list cannot be written.
  bool Add(const std::string& name, const std::vector<std::string>& digests);

  // Puts every list in place; false, with Error(), at the first that fails.
  bool Commit();

  const std::string& Error() const { return error_; }

 private:
  struct Output {
    AlsoList list;
    std::unique_ptr<os::ListReplacement> replacement;
  };

  bool Fail(const os::ListReplacement& replacement);

  std::vector<Output> lists_;
  std::vector<const digest::DigestRow*> rows_;
  std::string error_;
};

}  // namespace multisum::sums
