#pragma once
// Named chip parameters: a value whose bits are spread over bit ranges of registers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/ChipRegister.h"

namespace chip {

// One bit range of one register; the walk runs from firstBit toward lastBit.
// The defaults are those of the unused slots of constant tables.
template <typename A, typename V>
struct RegisterArea {
    A address{};
    uint32_t firstBit = 7;
    uint32_t lastBit = 0;
};

// firstValueBit meets the first register bit of the first register area.
template <typename A, typename V>
struct ParameterArea {
    uint32_t firstValueBit = 0;
    uint32_t lastValueBit = 0;
    std::vector<RegisterArea<A, V>> registerAreas;
};

// Fixed-size form for constant tables: the first count of N register areas are used.
template <typename A, typename V, unsigned int N>
struct ParameterArea_base {
    uint32_t firstValueBit = 0;
    uint32_t lastValueBit = 0;
    uint32_t count = 0;
    std::array<RegisterArea<A, V>, N> registerAreas{};

    constexpr ParameterArea_base() = default;

    // More than N areas cannot be stored; in a constant table that is a compile error.
    constexpr ParameterArea_base(uint32_t first, uint32_t last, std::initializer_list<RegisterArea<A, V>> areas)
        : firstValueBit(first), lastValueBit(last), count(static_cast<uint32_t>(areas.size())) {
        if (areas.size() > N) {
            throw std::length_error("ParameterArea_base: too many register areas");
        }
        size_t i = 0;
        for (const RegisterArea<A, V>& area : areas) {
            registerAreas[i++] = area;
        }
    }

    constexpr const RegisterArea<A, V>* begin() const { return registerAreas.data(); }
    constexpr const RegisterArea<A, V>* end() const { return registerAreas.data() + (count < N ? count : N); }
};

// The pairs of register bit and value bit that the walk assigns within one register area.
struct WalkedBits {
    struct Pair {
        uint8_t registerBit;
        uint8_t valueBit;
    };
    std::array<Pair, 64> pairs{};
    uint32_t count = 0;
};

// The register areas of a parameter area, in walk order.
template <typename A, typename V>
const std::vector<RegisterArea<A, V>>& registerAreasOf(const ParameterArea<A, V>& area) {
    return area.registerAreas;
}
template <typename A, typename V, unsigned int N>
const ParameterArea_base<A, V, N>& registerAreasOf(const ParameterArea_base<A, V, N>& area) {
    return area;
}

// The value walk shared by every parameter implementation. Within a parameter area the value
// bit starts at firstValueBit and steps by one with every register bit after the first, in the
// direction of the first register area; a register area ends after its lastBit or at the bit
// that meets lastValueBit. Pairs outside the register or the value width are left out.
// visit(registerArea, walkedBits) is called once per register area.
template <typename T, typename V, typename ParameterAreaT, typename Visit>
void walkParameterArea(const ParameterAreaT& parameterArea, Visit&& visit) {
    constexpr int64_t valueWidth = std::numeric_limits<T>::digits;
    constexpr int64_t registerWidth = std::numeric_limits<V>::digits;
    static_assert(valueWidth <= 64 && registerWidth <= 64, "values and registers of at most 64 bits");

    int64_t v = parameterArea.firstValueBit;
    int64_t step = 0;
    const auto lastValueBit = static_cast<int64_t>(parameterArea.lastValueBit);
    for (const auto& area : registerAreasOf(parameterArea)) {
        WalkedBits walked;
        const bool upward = area.firstBit < area.lastBit;
        const int64_t registerStep = upward ? 1 : -1;
        for (int64_t r = area.firstBit;; r += registerStep) {
            if (step == 0) {
                step = upward ? 1 : -1;
            } else {
                v += step;
            }
            if (r >= 0 && r < registerWidth && v >= 0 && v < valueWidth) {
                walked.pairs[walked.count++] = {static_cast<uint8_t>(r), static_cast<uint8_t>(v)};
            }
            if (r == static_cast<int64_t>(area.lastBit) || v == lastValueBit) {
                break;
            }
        }
        visit(area, walked);
    }
}

// Slots 4 to 7 over any sequence of parameter areas.
template <typename A, typename T, typename V>
struct ParameterWalk {
    template <typename Areas>
    static void setInRegisterContainer(const Areas& areas, RegisterInterface<A, V>& registers, const T& value) {
        for (const auto& parameterArea : areas) {
            walkParameterArea<T, V>(parameterArea, [&](const auto& area, const WalkedBits& walked) {
                const RegisterMaskedValue<V> masked = maskedValue(walked, value);
                registers.setRegisterValue(area.address, masked.value, masked.mask);
            });
        }
    }

    template <typename Areas>
    static T getFromRegisterContainer(const Areas& areas, const RegisterInterface<A, V>& registers) {
        T value{0};
        for (const auto& parameterArea : areas) {
            walkParameterArea<T, V>(parameterArea, [&](const auto& area, const WalkedBits& walked) {
                value = static_cast<T>(value | valueBits(walked, registers.getRegisterValue(area.address)));
            });
        }
        return value;
    }

    // A register named by several areas gets their bits merged.
    template <typename Areas>
    static std::map<A, RegisterMaskedValue<V>> getMaskedRegistersForValue(const Areas& areas, const T& value) {
        std::map<A, RegisterMaskedValue<V>> result;
        for (const auto& parameterArea : areas) {
            walkParameterArea<T, V>(parameterArea, [&](const auto& area, const WalkedBits& walked) {
                const RegisterMaskedValue<V> masked = maskedValue(walked, value);
                RegisterMaskedValue<V>& entry = result[area.address];
                entry.value = static_cast<V>((entry.value & static_cast<V>(~masked.mask)) | masked.value);
                entry.mask = static_cast<V>(entry.mask | masked.mask);
            });
        }
        return result;
    }

    // Every register of the parameter must be in the map (std::out_of_range otherwise).
    template <typename Areas>
    static T getValueFromRegisters(const Areas& areas, const std::map<A, V>& registers) {
        T value{0};
        for (const auto& parameterArea : areas) {
            walkParameterArea<T, V>(parameterArea, [&](const auto& area, const WalkedBits& walked) {
                value = static_cast<T>(value | valueBits(walked, registers.at(area.address)));
            });
        }
        return value;
    }

    template <typename Areas>
    static std::vector<A> getRegisterAddresses(const Areas& areas) {
        std::vector<A> addresses;
        for (const auto& parameterArea : areas) {
            for (const auto& area : registerAreasOf(parameterArea)) {
                addresses.push_back(area.address);
            }
        }
        return addresses;
    }

private:
    static RegisterMaskedValue<V> maskedValue(const WalkedBits& walked, const T& value) {
        RegisterMaskedValue<V> masked{};
        for (uint32_t i = 0; i < walked.count; ++i) {
            const WalkedBits::Pair p = walked.pairs[i];
            const auto bit = static_cast<V>(V{1} << p.registerBit);
            masked.mask = static_cast<V>(masked.mask | bit);
            if (((value >> p.valueBit) & 1u) != 0) {
                masked.value = static_cast<V>(masked.value | bit);
            }
        }
        return masked;
    }

    static T valueBits(const WalkedBits& walked, V registerValue) {
        T value{0};
        for (uint32_t i = 0; i < walked.count; ++i) {
            const WalkedBits::Pair p = walked.pairs[i];
            if (((registerValue >> p.registerBit) & 1u) != 0) {
                value = static_cast<T>(value | static_cast<T>(T{1} << p.valueBit));
            }
        }
        return value;
    }
};

// A named parameter. Constant tables hold objects of its subclasses in read-only data, so it has
// no virtual destructor; nothing owns a parameter through this base.
template <typename A, typename T, typename V>
class Parameter {
public:
    virtual std::string getLabel() const = 0;
    virtual T getDefaultValue() const = 0;
    virtual T getResetValue() const = 0;
    // The address of every register area in walk order.
    virtual std::vector<A> getRegisterAddresses() const = 0;
    // One masked write per register area.
    virtual void setInRegisterContainer(RegisterInterface<A, V>& registers, const T& value) const = 0;
    // One read per register area; value bits no area reaches are 0.
    virtual T getFromRegisterContainer(const RegisterInterface<A, V>& registers) const = 0;
    virtual std::map<A, RegisterMaskedValue<V>> getMaskedRegistersForValue(const T& value) const = 0;
    virtual T getValueFromRegisters(const std::map<A, V>& registers) const = 0;

protected:
    constexpr Parameter() = default;
    constexpr Parameter(const Parameter&) = default;
    Parameter& operator=(const Parameter&) = default;
    ~Parameter() = default;
};

// A parameter's register addresses as listings show them: "(195,194)", in decimal
// whatever base a stream is set to.
template <typename A, typename T, typename V>
std::string registerAddressList(const Parameter<A, T, V>& parameter) {
    std::string text = "(";
    for (const A address : parameter.getRegisterAddresses()) {
        text += (text.size() > 1 ? "," : "") + std::to_string(static_cast<unsigned long long>(address));
    }
    return text + ")";
}

// A parameter built at run time from any number of parameter areas.
template <typename A, typename T, typename V>
class Parameter_dyn : public Parameter<A, T, V> {
public:
    Parameter_dyn(std::string labelText, uint32_t bitCount, std::vector<ParameterArea<A, V>> parameterAreas)
        : label(std::move(labelText)), bitLength(bitCount), areas(std::move(parameterAreas)) {}
    Parameter_dyn(const Parameter_dyn&) = default;
    Parameter_dyn(Parameter_dyn&&) noexcept = default;
    Parameter_dyn& operator=(const Parameter_dyn&) = default;
    Parameter_dyn& operator=(Parameter_dyn&&) noexcept = default;
    virtual ~Parameter_dyn() = default;

    std::string getLabel() const override { return label; }
    T getDefaultValue() const override { return defaultValue; }
    T getResetValue() const override { return resetValue; }
    std::vector<A> getRegisterAddresses() const override { return Walk::getRegisterAddresses(areas); }
    void setInRegisterContainer(RegisterInterface<A, V>& registers, const T& value) const override {
        Walk::setInRegisterContainer(areas, registers, value);
    }
    T getFromRegisterContainer(const RegisterInterface<A, V>& registers) const override {
        return Walk::getFromRegisterContainer(areas, registers);
    }
    std::map<A, RegisterMaskedValue<V>> getMaskedRegistersForValue(const T& value) const override {
        return Walk::getMaskedRegistersForValue(areas, value);
    }
    T getValueFromRegisters(const std::map<A, V>& registers) const override {
        return Walk::getValueFromRegisters(areas, registers);
    }

    std::string label;
    T defaultValue{0};
    T resetValue{0};
    uint32_t bitLength = 0;  // number of value bits; the walk does not use it
    std::vector<ParameterArea<A, V>> areas;

private:
    using Walk = ParameterWalk<A, T, V>;
};

// "LABEL: len = N(a,b,...)": the bit length and the register address of every area, in decimal
// whatever base the stream is set to; the stream's flags stay as the caller set them.
template <typename A, typename T, typename V>
std::ostream& writeParameterSummary(std::ostream& out, const Parameter_dyn<A, T, V>& parameter) {
    return out << parameter.getLabel() << ": len = " << std::to_string(parameter.bitLength)
               << registerAddressList(parameter);
}

// A constant parameter with one fixed-size parameter area; constexpr-constructible.
template <typename A, typename T, typename V, unsigned int N = 8u, typename PA = ParameterArea_base<A, V, N>>
class Parameter_base : public Parameter<A, T, V> {
public:
    constexpr Parameter_base(std::string_view labelText, T defaultVal, T resetVal, const PA& parameterArea)
        : label(labelText), defaultValue(defaultVal), resetValue(resetVal), area(parameterArea) {}
    constexpr Parameter_base(std::string_view labelText, const PA& parameterArea)
        : Parameter_base(labelText, T{0}, T{0}, parameterArea) {}

    std::string getLabel() const override { return std::string(label); }
    T getDefaultValue() const override { return defaultValue; }
    T getResetValue() const override { return resetValue; }
    std::vector<A> getRegisterAddresses() const override { return Walk::getRegisterAddresses(areas()); }
    void setInRegisterContainer(RegisterInterface<A, V>& registers, const T& value) const override {
        Walk::setInRegisterContainer(areas(), registers, value);
    }
    T getFromRegisterContainer(const RegisterInterface<A, V>& registers) const override {
        return Walk::getFromRegisterContainer(areas(), registers);
    }
    std::map<A, RegisterMaskedValue<V>> getMaskedRegistersForValue(const T& value) const override {
        return Walk::getMaskedRegistersForValue(areas(), value);
    }
    T getValueFromRegisters(const std::map<A, V>& registers) const override {
        return Walk::getValueFromRegisters(areas(), registers);
    }

    std::string_view label;
    T defaultValue{0};
    T resetValue{0};
    PA area;

private:
    using Walk = ParameterWalk<A, T, V>;

    // The single area as a sequence of one.
    struct One {
        const PA* p;
        const PA* begin() const { return p; }
        const PA* end() const { return p + 1; }
    };
    One areas() const { return One{&area}; }
};

}  // namespace chip
