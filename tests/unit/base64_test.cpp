// Base64 as RFC 4648 gives it, and the texts that are no digest's.
#include <gtest/gtest.h>

#include <string>

#include "lines/base64.hpp"

namespace multisum::lines {
namespace {

TEST(Base64, RoundTripsTheStandardsExamples) {
  const struct {
    std::string bytes;
    std::string text;
  } kExamples[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                   {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                   {"foobar", "Zm9vYmFy"}, {std::string("\xfb\xff\xbf", 3), "+/+/"}};
  for (const auto& example : kExamples) {
    EXPECT_EQ(EncodeBase64(example.bytes), example.text);
    EXPECT_EQ(DecodeBase64(example.text, example.bytes.size()), example.bytes) << example.text;
  }
}

// One text per digest: another length, a character outside the alphabet,
// padding missing, misplaced or where none belongs, bits left over.
TEST(Base64, RefusesEveryOtherText) {
  const struct {
    const char* text;
    std::size_t size;
  } kRefused[] = {{"Zm9v", 2}, {"Zm8", 2},  {"Zm8==", 2}, {"Zg=", 1},   {"Zm-v", 3},
                  {"Zm9v\n", 3}, {"Z=8=", 2}, {"Zm9=", 3}, {"Zh==", 1}, {"Zm9=", 2},
                  {"Zm 9", 3}, {"====", 1}};
  for (const auto& refused : kRefused) {
    EXPECT_FALSE(DecodeBase64(refused.text, refused.size).has_value()) << refused.text;
  }
}

}  // namespace
}  // namespace multisum::lines
