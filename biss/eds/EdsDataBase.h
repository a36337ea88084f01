#pragma once
// The scope of the named EDS parameters.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/ChipParameter.h"

namespace biss::eds {

class DataBase {
public:
    // Which part a parameter lives in; every non-zero value selects the BP part.
    enum Profile_t : int32_t {
        common = 0,
        bp = 1,
    };

    // Group number 0 to 6, kept with each parameter.
    using Group_t = int32_t;

    // One named EDS parameter: default and reset value 0, walked like every chip parameter.
    class EdsParameter : public chip::Parameter_dyn<uint8_t, uint64_t, uint8_t> {
    public:
        EdsParameter(std::string name, uint32_t bitLength, std::vector<chip::ParameterArea<uint8_t, uint8_t>> areas,
                     int64_t parameterId, Group_t parameterGroup, Profile_t parameterProfile)
            : Parameter_dyn(std::move(name), bitLength, std::move(areas)),
              id(parameterId),
              group(parameterGroup),
              profile(parameterProfile) {}

        int64_t id;
        Group_t group;
        Profile_t profile;
    };
};

}  // namespace biss::eds
