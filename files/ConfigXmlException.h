#pragma once
// Errors of the configuration file reader: a file that lacks what the format requires.

#include <string>

#include "foundation/VxException.h"

namespace biss_lib {

class XmlElementNotFound : public qarn::InvalidFile {
public:
    explicit XmlElementNotFound(const std::string& element)
        : qarn::InvalidFile("No <" + element + "> element in XML file found") {}
};

class XmlElementAttributeNotFound : public qarn::InvalidFile {
public:
    XmlElementAttributeNotFound(const std::string& element, const std::string& attribute)
        : qarn::InvalidFile("No attribute \"" + attribute + "\" in XML element <" + element + "> found") {}
};

}  // namespace biss_lib
