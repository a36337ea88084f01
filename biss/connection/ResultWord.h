#pragma once
// Caller memory that a BISS_* work writes its result into.

#include "foundation/VxException.h"

namespace biss_2wq {

// A null pointer raises qarn::InvalidParameter before anything is changed or written.
template <typename T>
T& resultWord(T* pointer) {
    if (pointer == nullptr) {
        throw qarn::InvalidParameter();
    }
    return *pointer;
}

}  // namespace biss_2wq
