// A descriptor of an unnamed temporary file holding given bytes, read from
// its start: what a reader of a list, a state or a journal is handed.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/file_descriptor.hpp"

namespace multisum::test {

inline os::FileDescriptor FileHolding(const std::string& bytes) {
  std::FILE* file = std::tmpfile();
  EXPECT_NE(file, nullptr);
  EXPECT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  std::fflush(file);
  os::FileDescriptor fd(dup(fileno(file)));
  std::fclose(file);
  return fd;
}

}  // namespace multisum::test
