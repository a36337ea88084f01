#pragma once
// The EDS image of one connection: both parts, reached by register, by part or by named parameter.

#include <cstdint>
#include <vector>

#include "biss/eds/EdsDataBase.h"
#include "biss/eds/EdsPart.h"
#include "biss/eds/SimpleEdsContainer.h"

namespace biss::eds {

class SimpleEDSconnector : public SimpleEdsContainer {
public:
    // A copy of the 64 bytes; qarn::InvalidEdsCheckSum if the checksum byte does not match.
    std::vector<uint8_t> getPart(DataBase::Profile_t profile) const;
    // 64 bytes with a matching checksum byte, else qarn::InvalidValue or qarn::InvalidEdsCheckSum
    // and the part stays as it was.
    void setPart(DataBase::Profile_t profile, const std::vector<uint8_t>& bytes);

    // Value bits above the parameter's width are dropped.
    void setParameter(const DataBase::EdsParameter& parameter, uint64_t value);
    uint64_t getParameter(const DataBase::EdsParameter& parameter) const;

    // Every non-zero profile is the BP part.
    EdsPart& part(DataBase::Profile_t profile) { return profile == DataBase::common ? commonPart() : bpPart(); }
    const EdsPart& part(DataBase::Profile_t profile) const {
        return profile == DataBase::common ? commonPart() : bpPart();
    }
};

}  // namespace biss::eds
