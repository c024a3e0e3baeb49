// Names for the cases of parameterised tests: made of the case's own words
// or bytes, so that a name stays with its case when the table around it
// changes, and only of what a test name may hold (letters, digits, "_").
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace multisum::test {

inline bool IsAsciiLetterOrDigit(char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');
}

// TITLE as one name: its runs of ASCII letters and digits, each begun with a
// capital, and "Dash" for a lone "-", the name of standard input ("-c
// --status - with a mismatch" gives "CStatusDashWithAMismatch").
inline std::string TitleName(std::string_view title) {
  std::string name;
  bool word_begins = true;
  for (std::size_t at = 0; at < title.size(); ++at) {
    const char byte = title[at];
    if (IsAsciiLetterOrDigit(byte)) {
      name += word_begins && byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte;
      word_begins = false;
      continue;
    }
    const bool lone_dash = byte == '-' && (at == 0 || title[at - 1] == ' ') &&
                           (at + 1 == title.size() || title[at + 1] == ' ');
    if (lone_dash) name += "Dash";
    word_begins = true;
  }
  return name;
}

// BYTES as a name that tells every byte string from every other: ASCII
// letters and digits as they are, any other byte as "_" and its two capital
// hexadecimal digits ("\xc2\xa1 a-b" gives "_C2_A1_20a_2Db"); "Empty" for none.
inline std::string BytesName(std::string_view bytes) {
  if (bytes.empty()) return "Empty";
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string name;
  for (const char byte : bytes) {
    const auto code = static_cast<unsigned char>(byte);
    if (IsAsciiLetterOrDigit(byte)) {
      name += byte;
    } else {
      name.append(1, '_').append(1, kDigits[code >> 4]).append(1, kDigits[code & 0xF]);
    }
  }
  return name;
}

// ARGUMENTS of a command line as a name: each as BytesName gives it, but for
// a dash, which is "_" as the gap between two arguments is ({"-c", "--status"}
// gives "_c___status"); "NoArguments" for none.
inline std::string ArgumentsName(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return "NoArguments";
  std::string name;
  for (const std::string& argument : arguments) {
    if (&argument != &arguments.front()) name += '_';
    if (argument.empty()) name += "Empty";
    std::string_view rest = argument;
    while (!rest.empty()) {
      const std::size_t dash = rest.find('-');
      if (dash != 0) name += BytesName(rest.substr(0, dash));
      if (dash == std::string_view::npos) break;
      name += '_';
      rest.remove_prefix(dash + 1);
    }
  }
  return name;
}

// Name generators for INSTANTIATE_TEST_SUITE_P, which name each case by one
// of its fields: NameByTitle(&Case::title) and the like.
template <typename Case, typename Field>
auto NameByTitle(Field Case::*field) {
  return [field](const ::testing::TestParamInfo<Case>& info) {
    return TitleName(info.param.*field);
  };
}

template <typename Case, typename Field>
auto NameByBytes(Field Case::*field) {
  return [field](const ::testing::TestParamInfo<Case>& info) {
    return BytesName(info.param.*field);
  };
}

template <typename Case>
auto NameByArguments(std::vector<std::string> Case::*field) {
  return [field](const ::testing::TestParamInfo<Case>& info) {
    return ArgumentsName(info.param.*field);
  };
}

}  // namespace multisum::test
