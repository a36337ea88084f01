#include "biss/eds/EdsDataBase.h"

#include <string>

#include "foundation/VxException.h"

namespace biss::eds {

namespace {

using Area = chip::ParameterArea<uint8_t, uint8_t>;

// One parameter area from the top value bit down to bit 0, over the row's registers in order.
std::vector<Area> areasOf(const EdsParameterRow& row) {
    Area area;
    area.firstValueBit = row.bitLength - 1;
    area.lastValueBit = 0;
    const uint32_t first = row.bit == allBits ? 7u : static_cast<uint32_t>(row.bit);
    const uint32_t last = row.bit == allBits ? 0u : static_cast<uint32_t>(row.bit);
    for (const uint8_t r : row.registers) {
        area.registerAreas.push_back({r, first, last});
    }
    return {area};
}

// Built whole on first use; the map refers into `objects`, which never changes afterwards.
struct Table {
    std::vector<DataBase::EdsParameter> objects;
    std::map<int64_t, const DataBase::EdsParameter&> byId;

    Table() {
        objects.reserve(edsParameterTable.size());
        for (const EdsParameterRow& row : edsParameterTable) {
            objects.emplace_back(std::string(row.name), row.bitLength, areasOf(row), row.id, row.group, row.profile);
        }
        for (const DataBase::EdsParameter& parameter : objects) {
            byId.emplace(parameter.id, parameter);
        }
    }
};

const Table& table() {
    static const Table built;
    return built;
}

}  // namespace

const std::map<int64_t, const DataBase::EdsParameter&>& DataBase::parameters() { return table().byId; }

const DataBase::EdsParameter& DataBase::ParameterRef::get() const {
    return table().objects[static_cast<size_t>(id_)];
}

const DataBase::EdsParameter& convertEdsParam(uint32_t id) {
    const auto& byId = DataBase::parameters();
    const auto it = byId.find(static_cast<int64_t>(id));
    if (it == byId.end()) {
        throw qarn::InvalidParameter("Invalid EDS-parameter: id = " + std::to_string(id) + ".");
    }
    return it->second;
}

std::ostream& operator<<(std::ostream& out, const DataBase::EdsParameter& parameter) {
    return chip::writeParameterSummary(out, parameter);
}

}  // namespace biss::eds
