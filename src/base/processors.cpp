/*
 * Takes the smaller of two limits: the processors in the affinity mask and those a CPU quota pays
 * for. The text of /proc/self/cgroup yields the group's path, which is joined to a fixed mount
 * point and walked upwards, reading the quota files at each level. The unified hierarchy is tried
 * first, the separate cpu one only when that gives no quota. An empty optional means "no limit
 * found" throughout, so an unreadable file or malformed text falls back to the affinity count
 * instead of failing.
 */
#include "base/processors.hpp"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "base/os.hpp"

namespace multisum::os {
namespace {

constexpr std::string_view kGroupRoot = "/sys/fs/cgroup";
constexpr std::string_view kCpuGroupRoot = "/sys/fs/cgroup/cpu";

// TEXT up to its first line end.
std::string_view FirstLine(std::string_view text) {
  return text.substr(0, text.find('\n'));
}

// TEXT as a whole decimal number, a minus sign allowed, nothing else.
std::optional<std::int64_t> WholeNumber(std::string_view text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [last, error] = std::from_chars(text.data(), end, value);
  // from_chars stops quietly at the first character that is no digit, so only last == end proves
  // that the whole text was a number; "max" and "100000\n" both give none.
  if (text.empty() || error != std::errc() || last != end) return std::nullopt;
  return value;
}

// QUOTA over PERIOD rounded up, at least 1; none when either is not
// positive.
std::optional<unsigned> ProcessorsOfQuota(std::int64_t quota, std::int64_t period) {
  if (quota <= 0 || period <= 0) return std::nullopt;
  // Adding period - 1 before dividing rounds up: 150000 over 100000 gives 249999 / 100000 = 2. The
  // cap on the next line keeps the cast to unsigned from wrapping.
  const std::int64_t processors = std::max<std::int64_t>(1, (quota + period - 1) / period);
  return static_cast<unsigned>(std::min<std::int64_t>(processors, UINT32_MAX));
}

// The PATH field of the first line of SELF_CGROUP ("ID:CONTROLLERS:PATH")
// whose controllers field passes ACCEPT.
template <typename Accept>
std::optional<std::string> GroupPathWhere(std::string_view self_cgroup, Accept accept) {
  while (!self_cgroup.empty()) {
    const std::string_view line = FirstLine(self_cgroup);
    // Drops the line and its newline; the min covers a last line without one, where size + 1 would
    // run past the end.
    self_cgroup.remove_prefix(std::min(self_cgroup.size(), line.size() + 1));
    const std::size_t first = line.find(':');
    const std::size_t second = first == line.npos ? line.npos : line.find(':', first + 1);
    if (second == line.npos) continue;
    // For "4:cpu,cpuacct:/a" the colons are at 1 and 13, so ACCEPT gets "4" and "cpu,cpuacct".
    // Later colons stay part of the path.
    if (accept(line.substr(0, first), line.substr(first + 1, second - first - 1))) {
      return std::string(line.substr(second + 1));
    }
  }
  return std::nullopt;
}

// The contents of a small file of the system, or none.
std::optional<std::string> SmallFile(const std::string& path) {
  const FileDescriptor fd = OpenForReading(path);
  if (!fd.IsOpen()) return std::nullopt;
  char buffer[256];
  std::string text;
  for (;;) {
    const ssize_t count = Read(fd.Get(), buffer, sizeof buffer);
    if (count < 0) return std::nullopt;
    if (count == 0) return text;
    // Tested before appending, so at most 4096 + 256 bytes are kept; a longer file gives none, not
    // a cut text that might still parse.
    if (text.size() > 4096) return std::nullopt;
    text.append(buffer, static_cast<std::size_t>(count));
  }
}

// The tightest quota that QUOTA_OF finds in the group at ROOT + GROUP and in
// each group above it up to ROOT.
template <typename QuotaOf>
std::optional<unsigned> TightestQuota(std::string_view root, std::string group,
                                      QuotaOf quota_of) {
  std::optional<unsigned> tightest;
  for (;;) {
    const std::optional<unsigned> quota = quota_of(std::string(root) + group);
    // A level without a quota does not end the walk, since a group above may still set one.
    if (quota && (!tightest || *quota < *tightest)) tightest = quota;
    const std::size_t slash = group.rfind('/');
    if (slash == group.npos || group.size() <= 1) return tightest;
    // "/a/b" becomes "/a", then "/", which is looked at once before the size check ends the loop.
    group.resize(slash == 0 ? 1 : slash);
  }
}

std::optional<unsigned> UnifiedQuota(const std::string& self_cgroup) {
  const std::optional<std::string> group = UnifiedGroupPath(self_cgroup);
  if (!group) return std::nullopt;
  return TightestQuota(kGroupRoot, *group, [](const std::string& directory) {
    const std::optional<std::string> text = SmallFile(directory + "/cpu.max");
    return text ? ProcessorsOfCpuMax(*text) : std::nullopt;
  });
}

std::optional<unsigned> CfsQuota(const std::string& self_cgroup) {
  const std::optional<std::string> group = CpuGroupPath(self_cgroup);
  if (!group) return std::nullopt;
  return TightestQuota(kCpuGroupRoot, *group, [](const std::string& directory) {
    const std::optional<std::string> quota = SmallFile(directory + "/cpu.cfs_quota_us");
    const std::optional<std::string> period = SmallFile(directory + "/cpu.cfs_period_us");
    return quota && period ? ProcessorsOfCfsQuota(*quota, *period) : std::nullopt;
  });
}

// The processors of the affinity mask; the processors online where the
// mask cannot be read.
unsigned AffinityProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Fails when the kernel's mask is larger than cpu_set_t, hence the fallback below.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

}  // namespace

std::optional<std::string> UnifiedGroupPath(std::string_view self_cgroup) {
  return GroupPathWhere(self_cgroup, [](std::string_view id, std::string_view controllers) {
    return id == "0" && controllers.empty();
  });
}

std::optional<std::string> CpuGroupPath(std::string_view self_cgroup) {
  return GroupPathWhere(self_cgroup, [](std::string_view, std::string_view controllers) {
    while (!controllers.empty()) {
      const std::string_view name = controllers.substr(0, controllers.find(','));
      // Whole names are compared, so "cpuset" or "cpuacct" alone does not match.
      if (name == "cpu") return true;
      controllers.remove_prefix(std::min(controllers.size(), name.size() + 1));
    }
    return false;
  });
}

std::optional<unsigned> ProcessorsOfCpuMax(std::string_view cpu_max) {
  const std::string_view line = FirstLine(cpu_max);
  const std::size_t space = line.find(' ');
  if (space == line.npos) return std::nullopt;
  // For "max 100000" this is none, and so is the result.
  const std::optional<std::int64_t> quota = WholeNumber(line.substr(0, space));
  const std::optional<std::int64_t> period = WholeNumber(line.substr(space + 1));
  if (!quota || !period) return std::nullopt;
  return ProcessorsOfQuota(*quota, *period);
}

std::optional<unsigned> ProcessorsOfCfsQuota(std::string_view quota, std::string_view period) {
  const std::optional<std::int64_t> quota_value = WholeNumber(FirstLine(quota));
  const std::optional<std::int64_t> period_value = WholeNumber(FirstLine(period));
  if (!quota_value || !period_value) return std::nullopt;
  return ProcessorsOfQuota(*quota_value, *period_value);
}

unsigned UsableProcessors() {
  const unsigned affinity = AffinityProcessors();
  const std::optional<std::string> self_cgroup = SmallFile("/proc/self/cgroup");
  if (!self_cgroup) return affinity;
  std::optional<unsigned> quota = UnifiedQuota(*self_cgroup);
  if (!quota) quota = CfsQuota(*self_cgroup);
  // Both counts are at least 1, so the smaller is too: affinity 8 with quota 2 gives 2.
  return quota ? std::min(affinity, *quota) : affinity;
}

}  // namespace multisum::os
