/*
 * Yields an empty list of names, whatever operands are passed in.
 */
#include "digest/file_list.hpp"

namespace multisum::digest {

std::vector<std::string> GetFileList(const std::vector<std::string>& operands) {
  (void)operands;
  return {};
}

}  // namespace multisum::digest
