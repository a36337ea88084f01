#pragma once
// The "BiSS-Configuration" XML document of one connection: its communication parameters, and
// per slave its labels, frame parameters and content labels.

#include <string>

#include "files/ConfigXmlException.h"

namespace biss_2wq {
class BissHandle;
}

namespace biss_lib {

std::string saveConfigToXmlString(const biss_2wq::BissHandle& handle);

// Reads and checks the whole text before the handle changes; any failure leaves it as it was.
// Not well-formed: qarn::InvalidFile. Missing parts: XmlElementNotFound,
// XmlElementAttributeNotFound. A Value without its number: std::logic_error. A value the
// handle refuses: the error its setter raises (std::domain_error from a validator).
void loadConfigFromXmlString(const std::string& text, biss_2wq::BissHandle& handle);

}  // namespace biss_lib
