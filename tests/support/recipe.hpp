// The documents' shell blocks as the tests run them (the README's and the
// recipes for checksumming a tree on many machines), and for those recipes:
// a tree of names that every step must carry whole, the damages a merge
// must refuse, and the tools the engines need.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace multisum::test {

// A test that lacks a tool it drives (an engine of a recipe, the shell's
// completion) skips with MISSING, which says what to install; where the
// environment sets MULTISUM_NO_SKIP (as CI does, which installs them all)
// it fails instead, so that a missing tool never passes unseen.
#define SKIP_OR_FAIL_WITHOUT(missing)                                   \
  do {                                                                  \
    const std::string missing_text = (missing);                        \
    if (!missing_text.empty()) {                                        \
      if (::multisum::test::SkipsForbidden()) FAIL() << missing_text;   \
      GTEST_SKIP() << missing_text;                                     \
    }                                                                   \
  } while (false)

bool SkipsForbidden();

// PATH, and the directories of the system's daemons after it.
std::string PathWithDaemons();

// The path of PROGRAM in the first directory of SEARCH (a list like PATH)
// that holds it as an executable file; "" where none does.
std::string FindProgram(const std::string& program, const std::string& search = PathWithDaemons());

// "" when each of PROGRAMS is found in SEARCH, else a sentence naming those
// that are not, followed by HINT.
std::string MissingPrograms(const std::vector<std::string>& programs, const std::string& hint,
                            const std::string& search = PathWithDaemons());

// A recipe's shell block split before its last command, the merge: the
// commands before it (with their line feeds), and the last command.
struct Recipe {
  std::string steps;
  std::string merge;
};

// The documents whose shell blocks the tests run as they are written.
inline constexpr char kReadme[] = "README.md";
inline constexpr char kRecipes[] = "docs/RECIPES.md";

// The first "```sh" block of DOCUMENT (a path below the source tree) after
// the first place where the text MARKER stands; empty when there is none.
std::string BlockAfter(const std::string& document, const std::string& marker);

// The first "```sh" block after the line HEADING of docs/RECIPES.md, split;
// both parts empty when there is none.
Recipe RecipeUnder(const std::string& heading);

// Writes below ROOT (a path relative to DIR) files whose names a plain
// list must escape or that a shell or a pattern would take apart, spread
// over enough files that every shard of a few gets some.
void WriteAwkwardTree(const TempDir& dir, const std::string& root);

// What can befall a shard list between its task and the merge, made to the
// lists in a directory; the merge must then fail, naming LIST.
struct ListDamage {
  std::string what;
  std::string list;
  void (*apply)(const std::string& directory);
};
const std::vector<ListDamage>& ListDamages();

// Copies the shards of a run and their lists (the files named "shard.*")
// from the directory FROM into the directory TO.
void CopyShards(const std::string& from, const std::string& to);

// How many files in DIRECTORY have names that begin with PREFIX and end
// with SUFFIX.
std::size_t CountFiles(const std::string& directory, const std::string& prefix,
                       const std::string& suffix);

}  // namespace multisum::test
