/*
 * Writes further checksum lists from digests already computed, with one replacement for each list.
 * Prepare comes first, because the replacements that PassOver, Add and Commit use are null until
 * then. The first failure ends the call and leaves that replacement's error in error_.
 */
#include "sums/also_lists.hpp"

namespace multisum::sums {
namespace {

std::optional<os::FileIdentity> IdentityOf(int fd) {
  // Without a descriptor there is no identity, and PassOver adds nothing for it.
  if (fd < 0) return std::nullopt;
  struct stat status {};
  if (!os::StatusOfOpenFile(fd, status)) return std::nullopt;
  return os::FileIdentity{status.st_dev, status.st_ino};
}

}  // namespace

AlsoLists::AlsoLists(const std::vector<AlsoList>& lists) {
  for (const AlsoList& list : lists) {
    lists_.push_back({list, nullptr});
    // Filled in step with lists_, so that an index means the same list in both.
    rows_.push_back(list.row);
  }
}

bool AlsoLists::Prepare(const std::function<void(const std::string&)>& notice) {
  for (Output& output : lists_) {
    output.replacement = std::make_unique<os::ListReplacement>(notice);
    if (!output.replacement->Prepare(output.list.file) || !output.replacement->Create()) {
      return Fail(*output.replacement);
    }
  }
  return true;
}

void AlsoLists::PassOver(os::PassedOver& passed_over) const {
  for (const Output& output : lists_) {
    for (const int fd :
         {output.replacement->ListDescriptor(), output.replacement->TemporaryDescriptor()}) {
      if (const std::optional<os::FileIdentity> identity = IdentityOf(fd)) {
        passed_over.more.push_back(*identity);
      }
    }
  }
}

bool AlsoLists::Add(const std::string& name, const std::vector<std::string>& digests) {
  for (std::size_t i = 0; i < lists_.size(); ++i) {
    // DIGESTS needs an entry for each list, in the order of Rows(): with two lists, digests[1]
    // makes the second one's line.
    const AlsoList& list = lists_[i].list;
    const std::string line = lines::ChecksumLine(
        *list.row, lines::DigestText(digests[i], list.style), name, list.style);
    if (!lists_[i].replacement->Write(line)) return Fail(*lists_[i].replacement);
  }
  return true;
}

bool AlsoLists::Commit() {
  for (Output& output : lists_) {
    // If the second of three fails, the first is already in place and the third is not tried.
    if (!output.replacement->Commit()) return Fail(*output.replacement);
  }
  return true;
}

bool AlsoLists::Fail(const os::ListReplacement& replacement) {
  error_ = replacement.Error();
  return false;
}

}  // namespace multisum::sums
