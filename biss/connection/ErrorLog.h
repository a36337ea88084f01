#pragma once
// Every failure recorded on one connection, oldest first; never trimmed.

#include <vector>

#include "foundation/VxException.h"

namespace qarn {

class ErrorLog {
public:
    ErrorLog();

    // Keeps a copy reduced to code, category, hint and details.
    void Add(const VxException& error);
    // The newest entry, or emptyLogEntry while nothing was recorded.
    const VxException& LastEntry() const;

    std::vector<VxException> entries;
    const NoException emptyLogEntry;
};

}  // namespace qarn
