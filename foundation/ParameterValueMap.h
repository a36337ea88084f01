#pragma once
// Piecewise conversion between a register field's raw code and the physical value it stands for.

#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

namespace chip {

// A formula's raw code as a signed 64-bit number. Results beyond that range saturate and
// one that is not a number gives 0, so that the segment's clamp always has a number to
// work on. Formulas do their arithmetic in double before this, never on its result.
inline int64_t saturatingCode(double code) {
    if (std::isnan(code)) {
        return 0;
    }
    if (code >= 9.2e18) {
        return std::numeric_limits<int64_t>::max();
    }
    if (code <= -9.2e18) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(code);
}

// One segment: raw codes first..last (inclusive) with their own pair of formulas.
template <typename T, typename ToValue = std::function<double(T)>,
          typename ToParameter = std::function<int64_t(double)>>
struct ParameterValueMapper {
    ParameterValueMapper(T firstCode, T lastCode, ToValue toValueFunction, ToParameter toParameterFunction)
        : first(firstCode), last(lastCode), toValue(std::move(toValueFunction)),
          toParameter(std::move(toParameterFunction)) {}

    T first;
    T last;
    ToValue toValue;          // physical value of a raw code of this segment
    ToParameter toParameter;  // raw code for a physical value, before the segment's limits
};

// Segments in the order given; where they overlap, the earlier one answers.
template <typename T>
class ParameterValueToValueMap {
public:
    using Mapper = ParameterValueMapper<T>;

    ParameterValueToValueMap(std::initializer_list<Mapper> segments) : segments_(segments) {}

    // Raises std::out_of_range "Parameter value is out of range" for a code outside every segment.
    double calcByParameter(T raw) const {
        for (const Mapper& segment : segments_) {
            if (segment.first <= raw && raw <= segment.last) {
                return segment.toValue(raw);
            }
        }
        throw std::out_of_range("Parameter value is out of range");
    }

    // The covered code whose physical value lies nearest; on equal distance the earlier segment wins.
    // An infinite request takes the first segment that can give an infinite value.
    T roundParameterByValue(double value) const {
        if (segments_.empty()) {
            throw std::out_of_range("Parameter value map empty");
        }
        if (std::isinf(value)) {
            for (const Mapper& segment : segments_) {
                const T code = candidate(segment, value);
                if (std::isinf(segment.toValue(code))) {
                    return code;
                }
            }
            return candidate(segments_.front(), value);
        }
        T best{};
        double bestDistance = 0.0;
        bool first = true;
        for (const Mapper& segment : segments_) {
            const T code = candidate(segment, value);
            const double distance = std::fabs(value - segment.toValue(code));
            if (first || distance < bestDistance) {
                best = code;
                bestDistance = distance;
                first = false;
            }
        }
        return best;
    }

    const std::vector<Mapper>& segments() const { return segments_; }

private:
    // The segment's formula, clamped to its codes as signed 64-bit numbers.
    static T candidate(const Mapper& segment, double value) {
        int64_t code = segment.toParameter(value);
        code = code > static_cast<int64_t>(segment.first) ? code : static_cast<int64_t>(segment.first);
        code = code < static_cast<int64_t>(segment.last) ? code : static_cast<int64_t>(segment.last);
        return static_cast<T>(code);
    }

    std::vector<Mapper> segments_;
};

}  // namespace chip
