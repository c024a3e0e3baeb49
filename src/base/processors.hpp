// How many processors this process may run on: its CPU affinity, limited
// by a CPU quota of the control group it runs in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace multisum::os {

// The path of this process's group in the unified hierarchy, from the text
// of /proc/self/cgroup: the line "0::PATH". None when there is no such line.
std::optional<std::string> UnifiedGroupPath(std::string_view self_cgroup);

// The path of this process's group in a separate hierarchy whose controller
// list holds "cpu", from a line "ID:cpu,cpuacct:PATH". None when there is
// none.
std::optional<std::string> CpuGroupPath(std::string_view self_cgroup);

// The processors a unified group's "cpu.max" text allows: its quota over its
// period ("150000 100000"), rounded up, at least 1. None for "max" (no
// quota) and for a text not of that form.
std::optional<unsigned> ProcessorsOfCpuMax(std::string_view cpu_max);

// The same from the texts of "cpu.cfs_quota_us" and "cpu.cfs_period_us"; a
// negative quota means none.
std::optional<unsigned> ProcessorsOfCfsQuota(std::string_view quota, std::string_view period);

// The number of processors this process may run on: those of its affinity
// mask, limited by the tightest CPU quota of its group and the groups above
// it. At least 1.
unsigned UsableProcessors();

}  // namespace multisum::os
