#pragma once
// Errors of the slave profile reader. Each carries one message text.

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

#include "foundation/HexString.h"

namespace biss {

class BissProfileException : public std::exception {
public:
    explicit BissProfileException(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

class BissProfileFileLoadException : public BissProfileException {
public:
    BissProfileFileLoadException() : BissProfileException("Load file error") {}
};

class BissProfileXmlFileFormatException : public BissProfileException {
public:
    using BissProfileException::BissProfileException;
};

class BissProfileXmlElementNotFound : public BissProfileXmlFileFormatException {
public:
    explicit BissProfileXmlElementNotFound(const std::string& element)
        : BissProfileXmlFileFormatException("No <" + element + "> element in XML file found") {}
};

class BissProfileManufacturerIdNotFound : public BissProfileXmlFileFormatException {
public:
    explicit BissProfileManufacturerIdNotFound(uint16_t manufacturerId)
        : BissProfileXmlFileFormatException("Manufacturer id " + qarn::to_hex_string(manufacturerId, 4, qarn::HexUpperDigits<char>, "0x") +
                                            " in XML file found") {}
};

}  // namespace biss
