/*
 * Holds the content records of each slave and keeps their count in the configuration in step with
 * them. Creating and deleting change records and count together; access to a single entry asks
 * recordCount first, so both have to agree that the entry exists.
 */
#include "qz/src/ScdContentLists.h"

#include <algorithm>

// Any set other than 1 counts as the active one, here and in rowOf.
uint32_t ScdContentLists::tableOf(uint32_t set) {
    return set == kDetectedSet ? BissConfigClass::kDetectedSlaveTable : BissConfigClass::kFrameParameterTable;
}

template <typename Self>
auto ScdContentLists::rowOf(Self& self, uint32_t slave, uint32_t set) -> decltype(&self.active_[0]) {
    if (slave >= BissConfigClass::kSlaves) {
        return nullptr;
    }
    return set == kDetectedSet ? &self.detected_[slave] : &self.active_[slave];
}

ScdContentLists::Row* ScdContentLists::row(uint32_t slave, uint32_t set) { return rowOf(*this, slave, set); }

const ScdContentLists::Row* ScdContentLists::row(uint32_t slave, uint32_t set) const {
    return rowOf(*this, slave, set);
}

// The table's count rules which entries exist; the array may be shorter only when
// someone set item 3 behind the lists' back.
uint32_t ScdContentLists::recordCount(uint32_t slave, uint32_t set) const {
    uint32_t count = 0;
    config_.eGetSlaveValue(slave, kCountItem, &count, tableOf(set));
    const Row* r = row(slave, set);
    // The smaller number wins: a count of 5 over 3 records gives 3, and a count of 2 hides the
    // third record.
    return r == nullptr ? 0 : std::min<uint32_t>(count, static_cast<uint32_t>(r->size()));
}

void ScdContentLists::vCreateScdContentList(uint32_t slave, uint32_t count, uint32_t set) {
    Row* r = row(slave, set);
    if (r == nullptr) {
        return;
    }
    vDeleteScdContentList(slave, set);
    r->assign(count, ScdContentClass{});
    config_.eSetSlaveValue(slave, kCountItem, count, tableOf(set));
}

void ScdContentLists::vDeleteScdContentList(uint32_t slave, uint32_t set) {
    Row* r = row(slave, set);
    if (r == nullptr) {
        return;
    }
    // Swapping with an empty row also frees the memory, which clear() would keep.
    Row().swap(*r);
    config_.eSetSlaveValue(slave, kCountItem, 0, tableOf(set));
}

void ScdContentLists::vSetScdContent(uint32_t slave, uint32_t index, const ScdContentClass& content,
                                     uint32_t set) {
    if (index < recordCount(slave, set)) {
        (*row(slave, set))[index] = content;
    }
}

ScdContentClass ScdContentLists::clGetScdContent(uint32_t slave, uint32_t index, uint32_t set) const {
    if (index < recordCount(slave, set)) {
        return (*row(slave, set))[index];
    }
    return ScdContentClass{};
}
