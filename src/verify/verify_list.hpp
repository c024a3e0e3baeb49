// Verification of checksum lists: each listed file is digested again and
// its line reported as OK or FAILED.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/os.hpp"
#include "digest/digest_table.hpp"

namespace multisum::verify {

struct CheckOptions {
  bool quiet = false;           // no OK lines
  bool status = false;          // nothing on standard output, no warnings
  bool strict = false;          // an improperly formatted line fails the list
  bool ignore_missing = false;  // a listed file that does not exist is passed over
  bool warn = false;            // a warning for each improperly formatted line
  bool zero = false;            // the lists' records end with NUL instead of "\n"
};

// Verifies lists one after the other with one read buffer for all the files
// they name. Each list is read line by line and each line verified before
// the next is read, so memory is bounded by the longest line kept.
class ListVerifier {
 public:
  // SELECTED is the algorithm of the command, or null when none was
  // selected: then only tagged lines count, each with its tag's algorithm.
  ListVerifier(const digest::DigestRow* selected, CheckOptions options);

  // Each returns whether every line of the list verified: false after a
  // mismatch, an unreadable file, a list that cannot be read or holds no
  // proper line, and under the options that make more cases fail.
  bool VerifyListFile(const std::string& list_name);
  bool VerifyStandardInput();

  // The first line that standard output refused, after which nothing more
  // is read or verified; not failed while every line went out.
  os::WriteOutcome WriteFailure() const { return write_failure_; }

 private:
  struct Counts;

  bool VerifyStream(int fd, std::string_view list_name);
  void VerifyLine(std::string_view line, std::string_view list_name, Counts& counts);
  void CountImproper(std::string_view list_name, Counts& counts);
  bool Conclude(std::string_view list_name, const Counts& counts);
  void Report(std::string_view name, std::string_view outcome);
  void Warn(std::string_view list_name, std::size_t count, std::string_view one,
            std::string_view many);

  const digest::DigestRow* selected_;
  CheckOptions options_;
  std::unique_ptr<char[]> file_buffer_;
  os::WriteOutcome write_failure_;
};

}  // namespace multisum::verify
