/*
 * Gives a test a directory of its own, removed with all its contents when the object goes, and
 * small helpers to fill and read it. Names given to the members are taken relative to that
 * directory, and most members create the parent directories they need. Failures to build something
 * throw, while failures during removal are ignored, as a destructor must not throw.
 */
#include "support/temp_dir.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/process.hpp"

namespace multisum::test {
namespace fs = std::filesystem;

TempDir::TempDir() : TempDir(fs::temp_directory_path().string()) {}

TempDir::TempDir(const std::string& parent) {
  std::string pattern = (fs::path(parent) / "multisum-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so it needs a writable string, which
  // then holds the real path.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Restore permissions that a test took away, so that removal succeeds.
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // Both is_directory and permissions follow links, so without the second test a link could
    // change a directory outside the tree. A directory gets its permissions back before the next
    // increment tries to enter it.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(path_, ignored);
}

void TempDir::WriteFile(const std::string& name, const std::string& content) const {
  fs::path file = fs::path(path_) / name;
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

void TempDir::MakeDirectory(const std::string& name) const {
  fs::create_directories(fs::path(path_) / name);
}

void TempDir::MakeSymlink(const std::string& target, const std::string& name) const {
  fs::path link = fs::path(path_) / name;
  fs::create_directories(link.parent_path());
  // The target is stored as it stands and need not exist, so dangling links can be made.
  if (symlink(target.c_str(), link.c_str()) != 0) throw std::runtime_error("symlink");
}

void TempDir::MakeFifo(const std::string& name) const {
  // Unlike its neighbours this creates no parents: the directory must exist.
  if (mkfifo((path_ + "/" + name).c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
}

std::string TempDir::LinkProgram(const std::string& name) const {
  std::string target = path_ + "/" + name;
  fs::create_directories(fs::path(target).parent_path());
  // A hard link cannot cross file systems, so this directory must be on the one that holds the
  // executable. It also fails when the name is taken, which LinkProgramOnce checks for first.
  if (link(ProgramPath().c_str(), target.c_str()) != 0) throw std::runtime_error("link");
  return target;
}

std::string TempDir::LinkProgramOnce(const std::string& name) const {
  const std::string target = path_ + "/" + name;
  return access(target.c_str(), X_OK) == 0 ? target : LinkProgram(name);
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  // A file that cannot be opened yields "", the same as an empty one.
  content << in.rdbuf();
  return content.str();
}

std::vector<std::string> Entries(const std::string& directory) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no set order; sorting lets a test compare with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

std::string InMemoryWhereAvailable() {
  struct stat status {};
  const bool usable = stat("/dev/shm", &status) == 0 && S_ISDIR(status.st_mode) &&
                      access("/dev/shm", W_OK | X_OK) == 0;
  return usable ? "/dev/shm" : fs::temp_directory_path().string();
}

}  // namespace multisum::test
