#pragma once
// The communication parameters of a connection as validated configuration values, made from
// one constant table of id, access, accepted values and value after construction.

#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>

#include "biss/connection/BissParameterIds.h"
#include "foundation/ConfigValue.h"

namespace biss_2wq {

using ComParamValue = qarn::VirtualConfigValue<uint32_t>;

struct ComParamRow {
    BISS_ComParamEnum id;
    qarn::access_t access;
    uint64_t below;    // accepted values lie below this ...
    int64_t refused;   // ... except this one (-1: none)
    uint32_t initial;

    constexpr bool accepts(uint32_t value) const {
        return value < below && static_cast<int64_t>(value) != refused;
    }
};

inline constexpr uint64_t anyValue = uint64_t{1} << 32;
inline constexpr int64_t noneRefused = -1;

namespace rows {
inline constexpr qarn::access_t rw = qarn::access_t::readWrite;
inline constexpr qarn::access_t ro = qarn::access_t::readOnly;
}  // namespace rows

// In declaration order. Read-only values are filled by the layer itself.
inline constexpr std::array<ComParamRow, 23> comParamTable{{
    {eBISS_PROTOCOL,          rows::rw, 3,        noneRefused, 0},
    {eBISS_FREQ_MASTER,       rows::rw, 32,       16,          4},
    {eBISS_FREQ_REG,          rows::rw, 8,        noneRefused, 2},
    {eBISS_FREQ_AGS,          rows::rw, 256,      noneRefused, 124},
    {eBISS_FREQ_AGS_REG,      rows::rw, 256,      noneRefused, 124},
    {eBISS_SCD_REG_SLAVE,     rows::rw, 8,        noneRefused, 0},
    {eBISS_SCD_REG_ADR,       rows::rw, 128,      noneRefused, 0},
    {eBISS_OPTION3,           rows::rw, 2,        noneRefused, 0},
    {eBISS_SCD_REG_WRITE,     rows::rw, 2,        noneRefused, 0},
    {eBISS_SCD_REG_DATA,      rows::rw, 256,      noneRefused, 0},
    {eBISS_MASTER_VERSION,    rows::ro, anyValue, noneRefused, 0},
    {eBISS_MASTER_REVISION,   rows::ro, anyValue, noneRefused, 0},
    {eBISS_MAX_SLAVECNT,      rows::ro, anyValue, noneRefused, 0},
    {eBISS_MAX_REGCNT,        rows::ro, anyValue, noneRefused, 0},
    {eBISS_SLAVE_COUNT,       rows::ro, anyValue, noneRefused, 0},
    {eBISS_REDUCED_FRAMES,    rows::rw, anyValue, noneRefused, 0},
    {eBISS_SSI_WRITE_TIMEOUT, rows::rw, anyValue, noneRefused, 0},
    {eBISS_OPTION15,          rows::rw, anyValue, noneRefused, 0},
    {eBISS_OPTION18,          rows::rw, anyValue, noneRefused, 0},
    {eBISS_PHYS_INTERFACE,    rows::rw, anyValue, noneRefused, 0},
    {eBISS_OPTION21,          rows::rw, anyValue, noneRefused, 0},
    {eBISS_OPTION22,          rows::rw, anyValue, noneRefused, 0},
    {eBISS_HOLD_CDM,          rows::rw, anyValue, noneRefused, 0},
}};

// Id 17, the EDS start bank, is kept with the EDS configuration instead.
inline constexpr ComParamRow edsStartBankRow{eBISS_EDS_START_BANK, rows::rw, 256, noneRefused, 0};

// Every id 0..23 but 17 exactly once.
constexpr bool comParamTableIsComplete() {
    std::array<int, BISS_COM_PARAM_COUNT> seen{};
    seen[edsStartBankRow.id]++;
    for (const ComParamRow& row : comParamTable) {
        if (row.id >= BISS_COM_PARAM_COUNT) {
            return false;
        }
        seen[row.id]++;
    }
    for (const int count : seen) {
        if (count != 1) {
            return false;
        }
    }
    return true;
}
static_assert(comParamTableIsComplete(), "comParamTable must hold every communication parameter but 17 once");

// A value of the row with the row's validator; not yet holding the row's initial value.
template <qarn::access_t Access>
qarn::ConfigValue<uint32_t, Access> configValueOf(const ComParamRow& row) {
    return qarn::ConfigValue<uint32_t, Access>([&row](const uint32_t& value) { return row.accepts(value); });
}

class ComParams {
public:
    ComParams() : ComParams(std::make_index_sequence<comParamTable.size()>{}) {}
    // The lookup refers into the object itself.
    ComParams(const ComParams&) = delete;
    ComParams& operator=(const ComParams&) = delete;

    // nullptr for id 17 and ids above 23.
    ComParamValue* find(uint32_t id) { return id < BISS_COM_PARAM_COUNT ? byId_[id] : nullptr; }
    const ComParamValue* find(uint32_t id) const { return id < BISS_COM_PARAM_COUNT ? byId_[id] : nullptr; }

    // For the layer's own use; the id must be one of the table.
    uint32_t get(BISS_ComParamEnum id) const { return *words_[id]; }
    // Stores past validator and read-only protection: how the layer fills its read-only values.
    void store(BISS_ComParamEnum id, uint32_t value) { *words_[id] = value; }

private:
    template <size_t... I>
    explicit ComParams(std::index_sequence<I...>)
        : values_(configValueOf<comParamTable[I].access>(comParamTable[I])...) {
        (bind(comParamTable[I], std::get<I>(values_)), ...);
    }

    template <typename Value>
    void bind(const ComParamRow& row, Value& value) {
        value.value = row.initial;
        byId_[row.id] = &value;
        words_[row.id] = &value.value;
    }

    template <size_t... I>
    static std::tuple<qarn::ConfigValue<uint32_t, comParamTable[I].access>...> valuesOf(std::index_sequence<I...>);

    decltype(valuesOf(std::make_index_sequence<comParamTable.size()>{})) values_;
    std::array<ComParamValue*, BISS_COM_PARAM_COUNT> byId_{};
    std::array<uint32_t*, BISS_COM_PARAM_COUNT> words_{};
};

}  // namespace biss_2wq
