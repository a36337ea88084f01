#include "biss/connection/ErrorLog.h"

namespace qarn {

ErrorLog::ErrorLog() : emptyLogEntry("No error occured yet.") {}

void ErrorLog::Add(const VxException& error) { entries.push_back(error); }

const VxException& ErrorLog::LastEntry() const { return entries.empty() ? emptyLogEntry : entries.back(); }

}  // namespace qarn
