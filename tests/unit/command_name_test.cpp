// The command name taken from an executable path, and its lookup among the
// nine command names.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "digest/digest_table.hpp"
#include "cli/command_name.hpp"
#include "support/case_names.hpp"

namespace multisum::cli {
namespace {

// A path and the command name expected from it.
struct NameCase {
  std::string path;
  std::string name;
};

// GoogleTest finds this by argument type; the path is shown quoted and escaped, so bytes such as
// "\xff\xfe" stay readable in a failure.
void PrintTo(const NameCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.path); }

class CommandNameOfPathTest : public ::testing::TestWithParam<NameCase> {};

// The extension starts at the last dot of the base name: "sha3sum256.old.bin" loses only ".bin",
// and ".md5sum" is all extension, which leaves nothing. Case is kept.
TEST_P(CommandNameOfPathTest, IsTheBaseNameLessItsExtension) {
  EXPECT_EQ(CommandNameOfPath(GetParam().path), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, CommandNameOfPathTest,
    ::testing::Values(NameCase{"/usr/local/bin/sha256sum", "sha256sum"},
                      NameCase{"/opt/tools/md5sum.exe", "md5sum"},
                      NameCase{"/opt/tools/md5sum.", "md5sum"},
                      NameCase{"/opt/tools/sha3sum256.old.bin", "sha3sum256.old"},
                      NameCase{"/opt/tools/.md5sum", ""},
                      NameCase{"/opt/tools/SHA1SUM", "SHA1SUM"},
                      NameCase{"md5sum", "md5sum"},
                      NameCase{"md5sum.exe", "md5sum"},
                      // A dot in a directory name is no extension.
                      NameCase{"/opt/tools.d/md5sum", "md5sum"},
                      NameCase{"./md5sum", "md5sum"},
                      // Trailing slashes are dropped before the base name is taken.
                      NameCase{"/opt/tools/md5sum/", "md5sum"},
                      NameCase{"/opt/tools/md5sum.exe///", "md5sum"},
                      NameCase{"/opt/tools/.", ""},
                      NameCase{"/opt/tools/..", "."},
                      // No path is the base name ".", whose extension is all of it.
                      NameCase{"", ""},
                      NameCase{"/", "/"},
                      NameCase{"///", "/"},
                      NameCase{"/opt/\xff\xfe.bin", "\xff\xfe"}),
    test::NameByBytes(&NameCase::path));

// The index is the row's position in HashCommands; nullopt means that the name selects no row.
struct LookupCase {
  std::string name;
  std::optional<std::size_t> index;
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.name); }

class FindCommandTest : public ::testing::TestWithParam<LookupCase> {};

// The subtraction needs FindCommand to return a pointer into HashCommands itself, not to a copy of
// a row. A null result leaves the index empty, so found and refused names share one comparison.
TEST_P(FindCommandTest, MatchesWholeNamesByteForByte) {
  const digest::DigestRow* row = digest::FindCommand(GetParam().name);
  std::optional<std::size_t> index;
  if (row != nullptr) index = static_cast<std::size_t>(row - digest::HashCommands.data());
  EXPECT_EQ(index, GetParam().index);
}

// The indexes fix the order of the first nine rows, so moving one of them fails here. Lookup
// strips nothing: "sha1sum.exe" is refused, though CommandNameOfPath would shorten it to a known
// name. The length 8 keeps the NUL in its string; without it the text would end early and equal
// "sha1sum".
INSTANTIATE_TEST_SUITE_P(
    Names, FindCommandTest,
    ::testing::Values(LookupCase{"md5sum", 0}, LookupCase{"sha1sum", 1},
                      LookupCase{"sha256sum", 2}, LookupCase{"sha384sum", 3},
                      LookupCase{"sha512sum", 4}, LookupCase{"sha3sum224", 5},
                      LookupCase{"sha3sum256", 6}, LookupCase{"sha3sum384", 7},
                      LookupCase{"sha3sum512", 8}, LookupCase{"", std::nullopt},
                      LookupCase{"SHA1SUM", std::nullopt}, LookupCase{"sha1", std::nullopt},
                      LookupCase{"sha1sum.exe", std::nullopt},
                      LookupCase{"sha1sum ", std::nullopt},
                      LookupCase{std::string("sha1sum\0", 8), std::nullopt},
                      LookupCase{"sha3sum256.old", std::nullopt},
                      LookupCase{"multisum", std::nullopt}),
    test::NameByBytes(&LookupCase::name));

}  // namespace
}  // namespace multisum::cli
