// How the executable is linked: the fully static build needs no dynamic
// loader at all (no program interpreter, no dynamic section), so it runs on
// a system without the libraries it was built with; every other build is
// started by the loader, which the fault-injection tests rely on. A build
// against the shared digest libraries loads each only when a command of its
// own digests something.
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/process.hpp"
#include "support/sanitized.hpp"
#include "support/temp_dir.hpp"

namespace multisum::test {
namespace {

struct Segments {
  bool interpreter = false;  // PT_INTERP: the dynamic loader to start it
  bool dynamic = false;      // PT_DYNAMIC: shared libraries and relocations
};

template <typename T>
T ReadAt(const std::string& image, std::size_t offset) {
  T value{};
  if (offset + sizeof value <= image.size()) std::memcpy(&value, image.data() + offset, sizeof value);
  return value;
}

Segments ReadSegments(const std::string& path) {
  const std::string image = ReadWholeFile(path);
  const auto header = ReadAt<Elf64_Ehdr>(image, 0);
  EXPECT_EQ(std::memcmp(header.e_ident, ELFMAG, SELFMAG), 0);
  EXPECT_EQ(header.e_ident[EI_CLASS], ELFCLASS64);
  Segments segments;
  for (std::size_t i = 0; i < header.e_phnum; ++i) {
    const auto segment = ReadAt<Elf64_Phdr>(image, header.e_phoff + i * header.e_phentsize);
    if (segment.p_type == PT_INTERP) segments.interpreter = true;
    if (segment.p_type == PT_DYNAMIC) segments.dynamic = true;
  }
  EXPECT_GT(header.e_phnum, 0);
  return segments;
}

TEST(Linking, DynamicLoaderNeededUnlessFullyStatic) {
  const Segments segments = ReadSegments(ProgramPath());
  EXPECT_EQ(segments.interpreter, !MULTISUM_FULLY_STATIC);
  EXPECT_EQ(segments.dynamic, !MULTISUM_FULLY_STATIC);
}

// Each shared library costs every run its loading and binding: with the C++
// runtime linked in, a run that digests nothing loads the C library alone.
// Not under the sanitizers, whose runtimes bring libraries of their own.
#if MULTISUM_STATIC_CXX_RUNTIME && !MULTISUM_FULLY_STATIC
// The shared libraries that the dynamic loader reports loading for a run of
// ARGUMENTS, each once, in the order loaded.
std::vector<std::string> LoadedLibraries(const std::vector<std::string>& arguments) {
  const Outcome outcome = Execute(
      {.program = ProgramPath(), .arguments = arguments, .environment = {"LD_DEBUG=files"}});
  EXPECT_EQ(outcome.exit_status, 0);
  std::vector<std::string> names;
  std::size_t at = 0;
  while ((at = outcome.err.find("file=", at)) != std::string::npos) {
    at += 5;
    std::string name = outcome.err.substr(at, outcome.err.find_first_of(" \n", at) - at);
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

TEST(Linking, RunWithoutDigestLoadsTheCLibraryAlone) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' runtimes load libraries of their own";
  EXPECT_EQ(LoadedLibraries({"multisum", "-version"}), std::vector<std::string>{"libc.so.6"});
}
#endif

#if MULTISUM_LOAD_DIGEST_LIBRARIES
// Whether the run of NAME with ARGUMENT (if any) and "abc" as its input
// loads each digest library, as the dynamic loader reports what it loads.
struct LoadCase {
  std::string name;
  std::string argument;
  bool libcrypto;
  bool libgcrypt;
};

TEST(Linking, EachRunLoadsOnlyTheDigestLibraryItUses) {
  const std::filesystem::path bin = std::filesystem::path(ProgramPath()).parent_path();
  const LoadCase cases[] = {
      {"md5sum", "", true, false},
      {"sha256sum", "", false, true},
      {"sha3sum256", "", false, true},
      {"multisum", "-version", false, false},  // no digest, no library
  };
  for (const LoadCase& c : cases) {
    std::vector<std::string> arguments = {c.name};
    if (!c.argument.empty()) arguments.push_back(c.argument);
    const Outcome outcome = Execute({.program = (bin / c.name).string(),
                                     .arguments = arguments,
                                     .input = "abc",
                                     .environment = {"LD_DEBUG=files"}});
    EXPECT_EQ(outcome.exit_status, 0) << c.name;
    EXPECT_EQ(outcome.err.find(MULTISUM_LIBCRYPTO_SONAME) != std::string::npos, c.libcrypto)
        << c.name;
    EXPECT_EQ(outcome.err.find(MULTISUM_GCRYPT_SONAME) != std::string::npos, c.libgcrypt)
        << c.name;
  }
}
#endif

}  // namespace
}  // namespace multisum::test
