// How the executable is linked: the fully static build needs no dynamic
// loader at all (no program interpreter, no dynamic section), so it runs on
// a system without the libraries it was built with; every other build is
// started by the loader, which the fault-injection tests rely on. A build
// against the shared digest libraries loads each only when a command of its
// own digests something, before any worker starts, and ends a run that
// cannot load one with a message.
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "reference/whole_buffer.hpp"
#include "support/checksums.hpp"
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

// Asking the processor what it has is an instruction that a virtual machine
// traps, some 3 microseconds each: the compiler runtime's set-up of
// __builtin_cpu_supports asks a dozen questions as every run starts, about
// a tenth of the start-up of a small C tool. The program takes the answers
// the C library has (base/processor_features.hpp), so that runtime part
// must not be linked in. Read off the symbol table, which a stripped
// executable lacks.
TEST(Linking, NothingAsksTheProcessorAsTheProgramStarts) {
  const std::string image = ReadWholeFile(ProgramPath());
  if (image.find(std::string_view(".symtab\0", 8)) == std::string::npos) {
    GTEST_SKIP() << "the executable is stripped";
  }
  EXPECT_EQ(image.find(std::string_view("__cpu_indicator_init\0", 21)), std::string::npos);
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

// A command of each digest library that this build loads rather than links:
// the builds that link archives still load libgcrypt and ISA-L.
std::vector<std::string> LoadingCommands() {
  std::vector<std::string> commands;
#if MULTISUM_LOAD_LIBCRYPTO
  commands.emplace_back("md5sum");
#endif
#if MULTISUM_LOAD_GCRYPT
  commands.emplace_back("sha3sum256");
#endif
#if MULTISUM_LOAD_XXHASH
  commands.emplace_back("xxh64sum");
#endif
#if MULTISUM_LOAD_ISAL
  commands.emplace_back("crc32csum");
#endif
  return commands;
}

// With several jobs the libraries are loaded on the thread that starts the
// workers, before it starts them: a worker reads files on a descriptor
// table of its own, which under a low limit may have no descriptor left
// for the loader. Here every load on another thread fails, for each library
// the build loads, in every mode that digests with jobs, under a command
// and without one, and for the lists of -also.
TEST(Linking, SeveralJobsLoadTheLibrariesBeforeAnyWorkerStarts) {
  const std::vector<std::string> commands = LoadingCommands();
  if (commands.empty()) GTEST_SKIP() << "this build loads no digest library";
  TempDir dir;
  dir.WriteFile("a", "abc");
  dir.WriteFile("b", "two words");
  struct Case {
    std::string command;
    std::vector<std::string> arguments;
    std::string out;
    std::string written_file;  // a list the run writes, if any
    std::string written;       // what that list holds
  };
  std::vector<Case> cases;
  std::string tagged;
  std::string tagged_out;
  for (const std::string& command : commands) {
    const std::string list = SumLine(command, "a", "abc") + SumLine(command, "b", "two words");
    dir.WriteFile(command + ".list", list);
    const std::string tag(digest::FindCommand(command)->tag);
    tagged += tag + " (a) = " + digest::StrHash(command, "abc") + "\n";
    tagged_out += "a: OK\n";
    cases.push_back({command, {"a", "b"}, list, "", ""});
    cases.push_back({command, {"-c", command + ".list"}, "a: OK\nb: OK\n", "", ""});
    cases.push_back({command, {"-audit", command + ".list", "a", "b"}, "a: OK\nb: OK\n", "", ""});
    cases.push_back({command, {"-update", command + ".new", "a", "b"}, "a: ADDED\nb: ADDED\n",
                     command + ".new", list});
    // BLAKE2b is the program's own code: only the list's command loads.
    cases.push_back({"multisum",
                     {"-also", command + "=" + command + ".also", "b2sum", "a", "b"},
                     SumLine("b2sum", "a", "abc") + SumLine("b2sum", "b", "two words"),
                     command + ".also", list});
  }
  dir.WriteFile("TAGGED", tagged);
  cases.push_back({"multisum", {"-c", "TAGGED"}, tagged_out, "", ""});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.arguments.front() + " " + c.arguments[1]);
    std::vector<std::string> arguments = {c.command, "-jobs", "4"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Outcome outcome =
        Execute({.program = dir.LinkProgramOnce(c.command),
                 .arguments = arguments,
                 .directory = dir.path(),
                 .environment = {"LD_PRELOAD=" FAULT_SHIM, "MULTISUM_SHIM_FAIL_WORKER_LOADS=1"}});
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exit_status, 0);
    if (!c.written_file.empty()) {
      EXPECT_EQ(ReadWholeFile(dir / c.written_file), c.written);
    }
  }
}

// A library that cannot be loaded ends the run at the first digest with
// one line: the library, the commands that need it in this build and the
// loader's reason.
TEST(Linking, ALibraryThatCannotBeLoadedEndsTheRunNamingIt) {
  TempDir dir;
  dir.WriteFile("a", "abc");
  struct Case {
    std::string command;
    std::string message;  // a pattern
  };
  const std::vector<Case> cases = {
#if MULTISUM_LOAD_LIBCRYPTO
      {"md5sum", "^md5sum: cannot load " MULTISUM_LIBCRYPTO_SONAME ", which md5sum needs: .*\n$"},
#endif
#if MULTISUM_LOAD_GCRYPT && MULTISUM_LOAD_DIGEST_LIBRARIES
      {"sha3sum256", "^sha3sum256: cannot load " MULTISUM_GCRYPT_SONAME
                     ", which sha1sum, the SHA-2 and the SHA-3 commands need: .*\n$"},
#elif MULTISUM_LOAD_GCRYPT
      // libcrypto, linked in, gives SHA-1 and SHA-2.
      {"sha3sum256",
       "^sha3sum256: cannot load " MULTISUM_GCRYPT_SONAME ", which the SHA-3 commands need: .*\n$"},
#endif
#if MULTISUM_LOAD_ISAL
      {"crc32csum", "^crc32csum: cannot load " MULTISUM_ISAL_SONAME ", which crc32csum needs: .*\n$"},
#endif
  };
  if (cases.empty()) GTEST_SKIP() << "this build loads no digest library";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const Outcome outcome =
        Execute({.program = dir.LinkProgramOnce(c.command),
                 .arguments = {c.command, "a"},
                 .directory = dir.path(),
                 .environment = {"LD_PRELOAD=" FAULT_SHIM, "MULTISUM_SHIM_FAIL_LOADS=1"}});
    EXPECT_EQ(outcome.out, "");
    EXPECT_TRUE(std::regex_search(outcome.err, std::regex(c.message))) << outcome.err;
    EXPECT_EQ(outcome.exit_status, 1);
  }
}

}  // namespace
}  // namespace multisum::test
