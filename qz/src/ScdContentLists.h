#pragma once
// The per-slave content arrays of a master object: set 1 the contents found by auto
// detection, set 0 the active ones. Each array's record count is item 3 of the slave's row
// in the matching table of the configuration (table 1 for set 1, table 0 for set 0).

#include <array>
#include <cstdint>
#include <vector>

#include "qz/src/BissConfigClass.h"
#include "qz/src/ScdContentClass.h"

class ScdContentLists {
public:
    static constexpr uint32_t kDetectedSet = 1;
    static constexpr uint32_t kCountItem = 3;

    // The configuration outlives the lists (both are members of the master object).
    explicit ScdContentLists(BissConfigClass& config) : config_(config) {}

    void vCreateScdContentList(uint32_t slave, uint32_t count, uint32_t set);
    void vDeleteScdContentList(uint32_t slave, uint32_t set);
    // An index at or beyond the row's record count is no entry: ignored.
    void vSetScdContent(uint32_t slave, uint32_t index, const ScdContentClass& content, uint32_t set);
    // A copy of the entry; a new record for an index that is no entry.
    ScdContentClass clGetScdContent(uint32_t slave, uint32_t index, uint32_t set) const;

private:
    using Row = std::vector<ScdContentClass>;

    Row* row(uint32_t slave, uint32_t set);
    const Row* row(uint32_t slave, uint32_t set) const;
    uint32_t recordCount(uint32_t slave, uint32_t set) const;
    static uint32_t tableOf(uint32_t set);
    template <typename Self>
    static auto rowOf(Self& self, uint32_t slave, uint32_t set) -> decltype(&self.active_[0]);

    BissConfigClass& config_;
    std::array<Row, BissConfigClass::kSlaves> active_;
    std::array<Row, BissConfigClass::kSlaves> detected_;
};
