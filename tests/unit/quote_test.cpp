// The quoting of values in command-line messages, and the printable-character
// table it relies on.
#include <gtest/gtest.h>

#include <string>

#include "cli/quote.hpp"
#include "support/case_names.hpp"

namespace multisum::cli {
namespace {

struct QuoteCase {
  std::string text;
  std::string quoted;
};

void PrintTo(const QuoteCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.text); }

class QuoteTextTest : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteTextTest, Renders) { EXPECT_EQ(QuoteText(GetParam().text), GetParam().quoted); }

INSTANTIATE_TEST_SUITE_P(
    Ascii, QuoteTextTest,
    ::testing::Values(QuoteCase{"", R"("")"}, QuoteCase{"abc", R"("abc")"},
                      QuoteCase{" ~'`", R"(" ~'`")"},  // space and the ends of ASCII
                      QuoteCase{"\"", R"("\"")"}, QuoteCase{"\\", R"("\\")"},
                      QuoteCase{"a\\\"b", R"("a\\\"b")"},
                      QuoteCase{"\a\b\t\n\v\f\r", R"("\a\b\t\n\v\f\r")"},
                      QuoteCase{std::string(1, '\0'), R"("\x00")"},
                      QuoteCase{"\x01\x06\x0e\x1b\x1f", R"("\x01\x06\x0e\x1b\x1f")"},
                      QuoteCase{"\x7f", R"("\x7f")"}),
    test::NameByBytes(&QuoteCase::text));

// Characters beyond ASCII that are printable stay as they are, whatever their
// length in bytes.
INSTANTIATE_TEST_SUITE_P(
    Printable, QuoteTextTest,
    ::testing::Values(QuoteCase{"\xc2\xa1", "\"\xc2\xa1\""},              // U+00A1
                      QuoteCase{"\xc3\xa9t\xc3\xa9", "\"\xc3\xa9t\xc3\xa9\""},  // letters
                      QuoteCase{"e\xcc\x81", "\"e\xcc\x81\""},            // combining mark
                      QuoteCase{"\xd9\xa3", "\"\xd9\xa3\""},              // Arabic-Indic three
                      QuoteCase{"\xe8\x85\xbe\xef\xbc\x9a", "\"\xe8\x85\xbe\xef\xbc\x9a\""},
                      QuoteCase{"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},      // U+FFFD itself
                      QuoteCase{"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},  // U+1F600
                      QuoteCase{"\xf0\xb1\x8d\x8a", "\"\xf0\xb1\x8d\x8a\""},  // U+3134A
                      QuoteCase{"\xf3\xa0\x84\x80", "\"\xf3\xa0\x84\x80\""}   // U+E0100
                      ),
    test::NameByBytes(&QuoteCase::text));

// Valid characters that are not printable: controls, spaces other than the
// ASCII one, format characters, private use and unassigned code points.
INSTANTIATE_TEST_SUITE_P(
    NotPrintable, QuoteTextTest,
    ::testing::Values(QuoteCase{"\xc2\x80", R"("\u0080")"},      // C1 control
                      QuoteCase{"\xc2\x9f", R"("\u009f")"},
                      QuoteCase{"\xc2\xa0", R"("\u00a0")"},      // no-break space
                      QuoteCase{"\xc2\xad", R"("\u00ad")"},      // soft hyphen
                      QuoteCase{"\xcd\xb8", R"("\u0378")"},      // unassigned
                      QuoteCase{"\xe1\x9a\x80", R"("\u1680")"},  // Ogham space mark
                      QuoteCase{"\xe2\x80\x80", R"("\u2000")"},
                      QuoteCase{"\xe2\x80\x8b", R"("\u200b")"},  // zero width space
                      QuoteCase{"\xe2\x80\xa8", R"("\u2028")"},  // line separator
                      QuoteCase{"\xe2\x80\xa9", R"("\u2029")"},  // paragraph separator
                      QuoteCase{"\xe3\x80\x80", R"("\u3000")"},  // ideographic space
                      QuoteCase{"\xee\x80\x80", R"("\ue000")"},  // private use
                      QuoteCase{"\xef\xbb\xbf", R"("\ufeff")"},  // byte order mark
                      QuoteCase{"\xef\xbf\xbf", R"("\uffff")"},
                      QuoteCase{"\xf0\x90\x80\x8c", R"("\U0001000c")"},  // unassigned
                      QuoteCase{"\xf0\xb1\x8d\x8b", R"("\U0003134b")"},  // unassigned, plane 3
                      QuoteCase{"\xf0\xbf\xbf\xbe", R"("\U0003fffe")"},
                      QuoteCase{"\xf3\xa0\x80\x81", R"("\U000e0001")"},  // language tag
                      QuoteCase{"\xf3\xb0\x80\x80", R"("\U000f0000")"},  // private use
                      QuoteCase{"\xf4\x8f\xbf\xbf", R"("\U0010ffff")"},
                      QuoteCase{"a\xc2\xa0" "b", R"("a\u00a0b")"}),
    test::NameByBytes(&QuoteCase::text));

// Every byte outside well-formed UTF-8 is written on its own.
INSTANTIATE_TEST_SUITE_P(
    NotUtf8, QuoteTextTest,
    ::testing::Values(QuoteCase{"\x80", R"("\x80")"}, QuoteCase{"\xbf", R"("\xbf")"},
                      QuoteCase{"\xff\xfe", R"("\xff\xfe")"},
                      QuoteCase{"\xc0\x80", R"("\xc0\x80")"},          // overlong NUL
                      QuoteCase{"\xc1\xbf", R"("\xc1\xbf")"},          // overlong
                      QuoteCase{"\xe0\x80\xaf", R"("\xe0\x80\xaf")"},  // overlong "/"
                      QuoteCase{"\xed\xa0\x80", R"("\xed\xa0\x80")"},  // surrogate D800
                      QuoteCase{"\xed\xbf\xbf", R"("\xed\xbf\xbf")"},  // surrogate DFFF
                      QuoteCase{"\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},  // above 10FFFF
                      QuoteCase{"\xf5\x80\x80\x80", R"("\xf5\x80\x80\x80")"},
                      QuoteCase{"\xe8\x85", R"("\xe8\x85")"},          // cut short at the end
                      QuoteCase{"\xe8\x85z", R"("\xe8\x85z")"},        // cut short inside
                      QuoteCase{"\xf0\x9f\x98", R"("\xf0\x9f\x98")"},
                      QuoteCase{"\xc3\xc3\xa9", "\"\\xc3\xc3\xa9\""},  // resumes at the next lead
                      QuoteCase{"\xe8\x85\"", R"("\xe8\x85\"")"}),
    test::NameByBytes(&QuoteCase::text));

struct PrintableCase {
  char32_t code_point;
  bool printable;
};

void PrintTo(const PrintableCase& c, std::ostream* os) {
  *os << "U+" << std::hex << static_cast<unsigned long>(c.code_point);
}

// "U" and the code point in at least four capital hexadecimal digits.
std::string CodePointName(const ::testing::TestParamInfo<PrintableCase>& info) {
  char name[16];
  std::snprintf(name, sizeof name, "U%04lX", static_cast<unsigned long>(info.param.code_point));
  return name;
}

class IsPrintableTest : public ::testing::TestWithParam<PrintableCase> {};

TEST_P(IsPrintableTest, FollowsTheGeneralCategory) {
  EXPECT_EQ(IsPrintable(GetParam().code_point), GetParam().printable);
}

// The edges of the table and one code point of each kind of category.
INSTANTIATE_TEST_SUITE_P(
    Categories, IsPrintableTest,
    ::testing::Values(PrintableCase{0x00, false}, PrintableCase{0x1F, false},
                      PrintableCase{0x20, true}, PrintableCase{0x41, true},
                      PrintableCase{0x7E, true}, PrintableCase{0x7F, false},
                      PrintableCase{0x9F, false}, PrintableCase{0xA0, false},
                      PrintableCase{0xA1, true}, PrintableCase{0xAC, true},
                      PrintableCase{0xAD, false}, PrintableCase{0xAE, true},
                      PrintableCase{0x0301, true},   // nonspacing mark
                      PrintableCase{0x0378, false},  // unassigned
                      PrintableCase{0x061C, false},  // format
                      PrintableCase{0x0663, true},   // decimal digit
                      PrintableCase{0x2028, false},  // line separator
                      PrintableCase{0x2029, false},  // paragraph separator
                      PrintableCase{0x20AC, true},   // currency symbol
                      PrintableCase{0xD800, false}, PrintableCase{0xDFFF, false},
                      PrintableCase{0xE000, false}, PrintableCase{0xF8FF, false},
                      PrintableCase{0xF900, true}, PrintableCase{0xFF1A, true},
                      PrintableCase{0xFFFD, true}, PrintableCase{0xFFFE, false},
                      PrintableCase{0x1F600, true}, PrintableCase{0x30000, true},
                      PrintableCase{0x3134A, true}, PrintableCase{0x3134B, false},
                      PrintableCase{0xE0001, false}, PrintableCase{0xE0100, true},
                      PrintableCase{0xE01EF, true}, PrintableCase{0xE01F0, false},
                      PrintableCase{0x10FFFF, false}, PrintableCase{0x110000, false}),
    CodePointName);

struct Range {
  char32_t low;
  char32_t high;
};

constexpr Range kGeneratedRanges[] = {
#include "cli/printable_ranges.inc"
};

// The lookup is a binary search, which needs ranges that are sorted, do not
// overlap and lie within the code space; merged ranges never touch.
TEST(PrintableRanges, AreSortedSeparateAndWithinTheCodeSpace) {
  ASSERT_GT(std::size(kGeneratedRanges), 0u);
  EXPECT_EQ(kGeneratedRanges[0].low, 0x20u);
  char32_t previous_high = 0;
  bool first = true;
  for (const Range& range : kGeneratedRanges) {
    EXPECT_LE(range.low, range.high);
    EXPECT_LE(range.high, 0x10FFFFu);
    EXPECT_FALSE(range.low <= 0xDFFF && range.high >= 0xD800) << "covers surrogates";
    if (!first) {
      EXPECT_GT(range.low, previous_high + 1);
    }
    previous_high = range.high;
    first = false;
  }
}

}  // namespace
}  // namespace multisum::cli
