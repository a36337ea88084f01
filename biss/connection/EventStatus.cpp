#include "biss/connection/EventStatus.h"

namespace qarn {

EventStatus::EventStatus() : VxException(std::string()) { Reset(); }

void EventStatus::Set(const VxException& error) {
    code = error.code;
    category = error.category;
    hint = error.hint;
    details = error.details;
}

void EventStatus::Reset() {
    setKind(errorKindInfo(ErrorKind::NoException));
    details.clear();
}

void EventStatus::SetCodeOnly(int16_t errorCode, int16_t errorCategory) noexcept {
    code = errorCode;
    category = errorCategory;
    hint.clear();
    details.clear();
}

}  // namespace qarn
