// A temporary directory that builds fixture trees and removes itself.
#pragma once

#include <string>
#include <vector>

namespace multisum::test {

class TempDir {
 public:
  TempDir();
  // Inside PARENT instead of the system's temporary directory.
  explicit TempDir(const std::string& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // Each takes a path relative to the directory and creates what it names,
  // with any missing parent directories.
  void WriteFile(const std::string& name, const std::string& content) const;
  void MakeDirectory(const std::string& name) const;
  void MakeSymlink(const std::string& target, const std::string& name) const;
  void MakeFifo(const std::string& name) const;

  // A hard link to the multisum executable, named NAME inside the directory.
  std::string LinkProgram(const std::string& name) const;
  // The same link, made on the first call and reused after.
  std::string LinkProgramOnce(const std::string& name) const;

 private:
  std::string path_;
};

std::string ReadWholeFile(const std::string& path);

// The names of the entries of DIRECTORY, sorted.
std::vector<std::string> Entries(const std::string& directory);

// A directory for fixtures of many thousand entries: a file system in
// memory where there is one, which makes and removes them several times
// faster than a disk, else the system's temporary directory.
std::string InMemoryWhereAvailable();

}  // namespace multisum::test
