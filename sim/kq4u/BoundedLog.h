#pragma once

// Logs of what the host did are kept for tests; long runs (benchmarks) keep
// only the newer half once one grows past the limit.

#include <cstddef>
#include <utility>

namespace sim::kq4u {

constexpr std::size_t maxLogEntries = 1u << 16;

template <typename Log, typename Entry>
void appendToLog(Log& log, Entry&& entry) {
  if (log.size() >= maxLogEntries) log.erase(log.begin(), log.begin() + static_cast<long>(maxLogEntries / 2));
  log.push_back(std::forward<Entry>(entry));
}

}  // namespace sim::kq4u
