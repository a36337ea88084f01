#pragma once
// A chip's register image: register address to register value, with masked writes.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <utility>

namespace chip {

template <typename V>
struct RegisterMaskedValue {
    V value{};
    V mask{};

    friend bool operator==(const RegisterMaskedValue& a, const RegisterMaskedValue& b) {
        return a.value == b.value && a.mask == b.mask;
    }
    friend bool operator!=(const RegisterMaskedValue& a, const RegisterMaskedValue& b) { return !(a == b); }
};

template <typename A, typename V>
class RegisterInterface {
public:
    virtual ~RegisterInterface() = default;

    virtual void setRegisterValue(const A& address, V value) = 0;
    virtual V getRegisterValue(const A& address) const = 0;

    // Read-modify-write: bits under mask from value, the others kept. Reads and writes even for mask 0.
    virtual void setRegisterValue(const A& address, V value, V mask) {
        const V old = getRegisterValue(address);
        setRegisterValue(address, static_cast<V>((value & mask) | (old & static_cast<V>(~mask))));
    }

    virtual void setRegisterValue(const A& address, const RegisterMaskedValue<V>& masked) {
        setRegisterValue(address, masked.value, masked.mask);
    }

protected:
    RegisterInterface() = default;
    RegisterInterface(const RegisterInterface&) = default;
    RegisterInterface& operator=(const RegisterInterface&) = default;
};

// The register image drivers read into and write from. Registers never set read 0.
template <typename A, typename V>
class RegisterMap : public RegisterInterface<A, V> {
public:
    using RegisterInterface<A, V>::setRegisterValue;

    RegisterMap() = default;
    RegisterMap(std::initializer_list<std::pair<const A, V>> values) : registers(values) {}

    void setRegisterValue(const A& address, V value) override { registers[address] = value; }

    V getRegisterValue(const A& address) const override {
        const auto it = registers.find(address);
        return it != registers.end() ? it->second : V{};
    }

    bool contains(const A& address) const { return registers.find(address) != registers.end(); }
    bool empty() const { return registers.empty(); }
    size_t size() const { return registers.size(); }
    auto begin() const { return registers.cbegin(); }
    auto end() const { return registers.cend(); }

    // Carried along for the master drivers (a reply header word); register operations never touch it.
    uint32_t extraWord = 0;
    std::map<A, V> registers;
};

}  // namespace chip
