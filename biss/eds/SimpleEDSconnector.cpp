#include "biss/eds/SimpleEDSconnector.h"

#include <algorithm>
#include <array>

#include "foundation/VxException.h"

namespace biss::eds {

std::vector<uint8_t> SimpleEDSconnector::getPart(DataBase::Profile_t profile) const {
    const EdsPart& selected = part(profile);
    if (static_cast<uint8_t>(calculateChecksum(selected)) != selected.data()[EdsPart::checkSumAddress]) {
        throw qarn::InvalidEdsCheckSum();
    }
    return {selected.data().begin(), selected.data().end()};
}

void SimpleEDSconnector::setPart(DataBase::Profile_t profile, const std::vector<uint8_t>& bytes) {
    std::array<uint8_t, EdsPart::registerCount> image{};
    if (bytes.size() != image.size()) {
        throw qarn::InvalidValue("Incompatible EDS Profile data.");
    }
    std::copy(bytes.begin(), bytes.end(), image.begin());
    part(profile).replace(image);
}

void SimpleEDSconnector::setParameter(const DataBase::EdsParameter& parameter, uint64_t value) {
    parameter.setInRegisterContainer(part(parameter.profile), value);
}

uint64_t SimpleEDSconnector::getParameter(const DataBase::EdsParameter& parameter) const {
    return parameter.getFromRegisterContainer(part(parameter.profile));
}

}  // namespace biss::eds
