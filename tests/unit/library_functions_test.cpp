// A digest library that cannot be loaded, or lacks a function, ends the run
// with one line that says what is missing and who needs it.
#include "digest/library_functions.hpp"

#include <gtest/gtest.h>

namespace multisum::digest {
namespace {

TEST(SharedLibraryDeathTest, MissingLibraryEndsTheRunNamingIt) {
  EXPECT_EXIT(SharedLibrary("libmultisum-absent.so.0", "the tests need"),
              testing::ExitedWithCode(1),
              "^multisum: cannot load libmultisum-absent.so.0, which the tests need: .*\n$");
}

TEST(SharedLibraryDeathTest, MissingFunctionEndsTheRunNamingIt) {
  const SharedLibrary library("libc.so.6", "the tests need");
  EXPECT_EXIT(library.Find("multisum_absent_function"), testing::ExitedWithCode(1),
              "^multisum: cannot load multisum_absent_function from libc.so.6, which the tests "
              "need: .*\n$");
}

TEST(SharedLibrary, FindsAFunctionOfALoadedLibrary) {
  const SharedLibrary library("libc.so.6", "the tests need");
  EXPECT_NE(library.Find("getpid"), nullptr);
}

}  // namespace
}  // namespace multisum::digest
