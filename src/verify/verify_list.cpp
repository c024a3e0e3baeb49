#include "verify/verify_list.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <span>

#include "base/os.hpp"
#include "digest/file_digest.hpp"
#include "lines/checksum_line.hpp"
#include "lines/line_reader.hpp"
#include "lines/list_line.hpp"

namespace multisum::verify {
namespace {

using lines::LineReader;
using lines::ListLine;

// Listed files are read in pieces of this size, in turn with the digest:
// large enough that the kernel's per-read cost disappears behind the digest,
// small enough to stay in the processor's caches. Reading the next piece on
// a second thread bought little on an idle machine and lost on a busy one;
// overlap comes from digesting several files at once instead.
constexpr std::size_t kFileBufferSize = 256 * 1024;

constexpr std::string_view kStandardInputName = "standard input";

// Messages go to standard error, where a failed write has nowhere left to
// be told.
void WriteMessage(std::string_view list_name, std::string_view text) {
  std::string message = "multisum: ";
  message.append(list_name).append(": ").append(text).append("\n");
  static_cast<void>(os::WriteLine(STDERR_FILENO, message));
}

}  // namespace

struct ListVerifier::Counts {
  std::size_t line_number = 0; // of the line read last
  std::size_t proper = 0;      // lines in an accepted form
  std::size_t improper = 0;
  std::size_t verified = 0;    // files digested and compared
  std::size_t mismatched = 0;
  std::size_t unreadable = 0;
};

ListVerifier::ListVerifier(const digest::DigestRow* selected, CheckOptions options)
    : selected_(selected), options_(options), file_buffer_(new char[kFileBufferSize]) {}

bool ListVerifier::VerifyListFile(const std::string& list_name) {
  const os::FileDescriptor fd = os::OpenForReading(list_name);
  if (!fd.IsOpen()) {
    WriteMessage(list_name, std::strerror(errno));
    return false;
  }
  return VerifyStream(fd.Get(), list_name);
}

bool ListVerifier::VerifyStandardInput() {
  return VerifyStream(STDIN_FILENO, kStandardInputName);
}

bool ListVerifier::VerifyStream(int fd, std::string_view list_name) {
  LineReader reader(fd, options_.zero);
  Counts counts;
  std::string_view line;
  while (!write_failure_.Failed()) {
    const LineReader::Outcome outcome = reader.Next(line);
    if (outcome == LineReader::Outcome::kEnd) break;
    if (outcome == LineReader::Outcome::kFailed) {
      WriteMessage(list_name, std::strerror(reader.error()));
      return false;
    }
    ++counts.line_number;
    if (outcome == LineReader::Outcome::kTooLong) {
      CountImproper(list_name, counts);
      continue;
    }
    VerifyLine(line, list_name, counts);
  }
  return Conclude(list_name, counts);
}

void ListVerifier::VerifyLine(std::string_view line, std::string_view list_name,
                              Counts& counts) {
  const ListLine entry = lines::ReadListLine(line, selected_, options_.zero);
  if (entry.kind == ListLine::Kind::kSkipped) return;
  if (entry.kind == ListLine::Kind::kImproper) {
    CountImproper(list_name, counts);
    return;
  }
  ++counts.proper;
  const digest::FileDigest result =
      digest::DigestFile(*entry.row, entry.name,
                         std::span<char>(file_buffer_.get(), kFileBufferSize));
  if (!result.digest) {
    if (result.failure == digest::FileFailure::kMissing && options_.ignore_missing) return;
    ++counts.unreadable;
    if (!options_.status) {
      WriteMessage(lines::NameForLine(entry.name), std::strerror(result.error));
    }
    Report(entry.name, "FAILED open or read");
    return;
  }
  ++counts.verified;
  if (digest::RenderDigestText(*result.digest) == entry.digest_text) {
    if (!options_.quiet) Report(entry.name, "OK");
  } else {
    ++counts.mismatched;
    Report(entry.name, "FAILED");
  }
}

// Counts a line in none of the accepted forms and, when asked, says where
// it is.
void ListVerifier::CountImproper(std::string_view list_name, Counts& counts) {
  ++counts.improper;
  if (!options_.warn || options_.status) return;
  WriteMessage(list_name,
               std::to_string(counts.line_number) + ": improperly formatted checksum line");
}

bool ListVerifier::Conclude(std::string_view list_name, const Counts& counts) {
  if (write_failure_.Failed()) return false;
  if (counts.proper == 0) {
    WriteMessage(list_name, "no properly formatted checksum lines found");
    return false;
  }
  Warn(list_name, counts.improper, "line is improperly formatted",
       "lines are improperly formatted");
  Warn(list_name, counts.unreadable, "listed file could not be read",
       "listed files could not be read");
  Warn(list_name, counts.mismatched, "computed checksum did NOT match",
       "computed checksums did NOT match");
  if (options_.ignore_missing && counts.verified == 0) {
    WriteMessage(list_name, "no file was verified");
    return false;
  }
  return counts.mismatched == 0 && counts.unreadable == 0 &&
         !(options_.strict && counts.improper > 0);
}

// "NAME: OUTCOME", escaped like a tagged checksum line when the name holds
// a backslash or a line end, so that every report stays one line.
void ListVerifier::Report(std::string_view name, std::string_view outcome) {
  if (options_.status) return;
  std::string line = lines::NameForLine(name);
  line.append(": ").append(outcome).append("\n");
  write_failure_ = os::WriteLine(STDOUT_FILENO, line);
}

void ListVerifier::Warn(std::string_view list_name, std::size_t count, std::string_view one,
                        std::string_view many) {
  if (count == 0 || options_.status) return;
  WriteMessage(list_name, std::to_string(count) + " " + std::string(count == 1 ? one : many));
}

}  // namespace multisum::verify
