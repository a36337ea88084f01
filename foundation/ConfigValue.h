#pragma once
// Configuration values with a validator and a fixed access mode.

#include <functional>
#include <stdexcept>
#include <utility>

namespace qarn {

enum class access_t : int {
    readWrite = 0,
    readOnly = 1,
};

template <typename T>
class VirtualConfigValue {
public:
    virtual ~VirtualConfigValue() = default;

    virtual bool isReadOnly() const = 0;
    virtual bool checkValue(const T& candidate) const = 0;
    virtual bool isValid() const = 0;
    virtual const T& get() const = 0;
    // Stores the value or raises; a refused value leaves the stored one unchanged.
    virtual void setValue(const T& value) = 0;

protected:
    VirtualConfigValue() = default;
    VirtualConfigValue(const VirtualConfigValue&) = default;
    VirtualConfigValue& operator=(const VirtualConfigValue&) = default;
};

// The value starts at 0 without asking the validator. An empty validator raises
// std::bad_function_call at its first check. The owner may store into `value` directly
// (read-only values are filled by the layer that owns them, never through setValue).
template <typename T, access_t Access>
class ConfigValue : public VirtualConfigValue<T> {
public:
    using Validator = std::function<bool(const T&)>;

    explicit ConfigValue(Validator check = acceptAll) : validator(std::move(check)) {}

    bool isReadOnly() const override { return Access == access_t::readOnly; }
    bool checkValue(const T& candidate) const override { return validator(candidate); }
    bool isValid() const override { return validator(value); }
    const T& get() const override { return value; }

    void setValue(const T& newValue) override {
        if constexpr (Access == access_t::readOnly) {
            static_cast<void>(newValue);
            throw std::invalid_argument("Configuration is read-only.");
        } else {
            if (!validator(newValue)) {
                throw std::domain_error("Invalid Value for Config for Configuration.");
            }
            value = newValue;
        }
    }

    Validator validator;
    T value{};

private:
    static bool acceptAll(const T&) { return true; }
};

}  // namespace qarn
