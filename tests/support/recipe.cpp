/*
 * Takes shell blocks out of the documents, looks up the tools they need, and prepares and damages
 * the files they work on. RecipeUnder builds on BlockAfter, which reads the document anew at each
 * call, and cuts the block in two, so that a test can act between the steps and the last command.
 * The damages are plain functions, handed out through the table in ListDamages, that change one
 * shard list each in a given directory.
 */
#include "support/recipe.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <utility>

namespace multisum::test {
namespace {
namespace fs = std::filesystem;

void WriteBytes(const std::string& path, const std::string& bytes) {
  // The stream is a temporary, so the file is flushed and closed by the end of this statement.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The records of a NUL-ended list, each without its NUL.
std::vector<std::string> Records(const std::string& list) {
  std::vector<std::string> records;
  std::size_t start = 0;
  // Bytes after the last NUL belong to no record and are dropped.
  for (std::size_t end; (end = list.find('\0', start)) != std::string::npos; start = end + 1) {
    records.push_back(list.substr(start, end - start));
  }
  return records;
}

void LoseList(const std::string& directory) { fs::remove(directory + "/shard.001.sum"); }

// The last record cut off inside its digest, as a copy that stopped early
// leaves it.
void CutList(const std::string& directory) {
  const std::string path = directory + "/shard.002.sum";
  const std::string list = ReadWholeFile(path);
  // Starting at size - 2 skips the final NUL and finds the one before the last record. In a list
  // of 200 bytes whose last record starts at 100, this gives 99, and 99 + 1 + 20 = 120 bytes are
  // kept. With a single record, npos + 1 wraps to 0 and its first 20 bytes are kept.
  const std::size_t last = list.rfind('\0', list.size() - 2);
  WriteBytes(path, list.substr(0, last + 1 + 20));
}

// The first two records swapped, as a list sorted by hand in another order.
void ReorderList(const std::string& directory) {
  const std::string path = directory + "/shard.003.sum";
  std::vector<std::string> records = Records(ReadWholeFile(path));
  // at() throws when the list has fewer than two records, so a list too short to reorder cannot go
  // unnoticed.
  std::swap(records.at(0), records.at(1));
  std::string list;
  for (const std::string& record : records) list.append(record).push_back('\0');
  WriteBytes(path, list);
}

}  // namespace

bool SkipsForbidden() {
  const char* value = std::getenv("MULTISUM_NO_SKIP");
  // Set but empty counts as not set.
  return value != nullptr && *value != '\0';
}

std::string PathWithDaemons() {
  const char* path = std::getenv("PATH");
  // The added directories come last, so a program found through PATH itself is preferred.
  return std::string(path == nullptr ? "/usr/bin:/bin" : path) + ":/usr/sbin:/sbin";
}

std::string FindProgram(const std::string& program, const std::string& search) {
  std::string_view rest = search;
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string file = std::string(rest.substr(0, colon)) + "/" + program;
    // Relative entries are passed over: for "sh" in "bin:/usr/bin", "bin/sh" is not tried and
    // "/usr/bin/sh" is.
    if (file[0] == '/' && access(file.c_str(), X_OK) == 0) return file;
    rest.remove_prefix(colon == std::string_view::npos ? rest.size() : colon + 1);
  }
  return "";
}

std::string MissingPrograms(const std::vector<std::string>& programs, const std::string& hint,
                            const std::string& search) {
  std::string missing;
  for (const std::string& program : programs) {
    if (FindProgram(program, search).empty()) missing += (missing.empty() ? "" : ", ") + program;
  }
  // With a and b missing, this reads "not found: a, b; " and then the hint.
  return missing.empty() ? "" : "not found: " + missing + "; " + hint;
}

std::string BlockAfter(const std::string& document, const std::string& marker) {
  const std::string text = ReadWholeFile(std::string(MULTISUM_SOURCE_DIR) + "/" + document);
  const std::size_t place = text.find(marker);
  if (place == std::string::npos) return "";
  const std::string fence = "```sh\n";
  const std::size_t start = text.find(fence, place);
  if (start == std::string::npos) return "";
  const std::size_t end = text.find("\n```", start + fence.size());
  if (end == std::string::npos) return "";
  // The end + 1 keeps the last command's line feed: a fenced "ls" comes back as "ls\n".
  // RecipeUnder counts on that final line feed.
  return text.substr(start + fence.size(), end + 1 - start - fence.size());
}

Recipe RecipeUnder(const std::string& heading) {
  // The line feeds around the heading make it match a whole line, not the start of a longer
  // heading.
  const std::string block = BlockAfter(kRecipes, "\n" + heading + "\n");
  if (block.empty()) return {};
  // The last command starts after the last line feed that no "\" continues.
  std::size_t split = block.size() - 1;
  // Walks back from the final line feed. In "a\nb \\\nc\n" it passes the line feed after the
  // backslash and stops at the one after "a", giving the steps "a\n" and the merge "b \\\nc\n".
  while (split > 0) {
    split = block.rfind('\n', split - 1);
    if (split == std::string::npos || split == 0 || block[split - 1] != '\\') break;
  }
  // No such line feed: the whole block is one command.
  if (split == std::string::npos) return {"", block};
  return {block.substr(0, split + 1), block.substr(split + 1)};
}

void WriteAwkwardTree(const TempDir& dir, const std::string& root) {
  for (const char* name : {"new\nline", "cr\r", "back\\slash", "-dash", "sp ace", "*", "[x]",
                           "sub/deep/\xff\xfe", "sub/'quote\"", ".hidden"}) {
    dir.WriteFile(root + "/" + name, std::string("photo ") + name);
  }
  for (int i = 0; i < 40; ++i) {
    const std::string number = std::to_string(i);
    // The first digit picks the directory: 7 goes to d7/f7 and 35 to d3/f35.
    dir.WriteFile(root + "/d" + number.substr(0, 1) + "/f" + number, number);
  }
}

const std::vector<ListDamage>& ListDamages() {
  // Built once and kept until the program ends, so the returned reference stays valid. Each list
  // name must match the file its function changes.
  static const std::vector<ListDamage> damages = {
      {"a list lost after its task", "shard.001.sum", LoseList},
      {"a list cut off inside a line", "shard.002.sum", CutList},
      {"a list out of byte order", "shard.003.sum", ReorderList},
  };
  return damages;
}

void CopyShards(const std::string& from, const std::string& to) {
  for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
    if (entry.path().filename().string().starts_with("shard.")) {
      // copy_file throws when the target exists, so the receiving directory must not hold these
      // shards yet.
      fs::copy_file(entry.path(), fs::path(to) / entry.path().filename());
    }
  }
}

std::size_t CountFiles(const std::string& directory, const std::string& prefix,
                       const std::string& suffix) {
  std::size_t count = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    // The two may overlap: "shard.sum" matches the prefix "shard." with the suffix ".sum".
    if (name.starts_with(prefix) && name.ends_with(suffix)) ++count;
  }
  return count;
}

}  // namespace multisum::test
