#pragma once
// How a BISS_* function runs its work: through the dispatcher on the connection of its handle.

#include <cstdint>
#include <memory>
#include <string>

#include "biss/connection/BISSConnection.h"

namespace biss_2wq {

// A text argument, copied before the dispatch; null is "".
inline std::string textArgument(const char* text) { return text != nullptr ? text : ""; }

// Runs work(connection) through the dispatcher and returns the status code it leaves.
template <typename Work>
int dispatchOnConnection(uint32_t handle, Work&& work) {
    using qarn::BISS_Dll::BISSConnection;
    qarn::BissInterfaceEvent<BISSConnection> event(
        [&work](std::shared_ptr<BISSConnection> connection) { work(*connection); });
    qarn::BISS_Dll::BissCore& core = qarn::BISS_Dll::DllCore();
    core.dispatcher.TransferEvent(handle, event);
    return core.status.code;
}

// The same with work(bissHandle).
template <typename Work>
int dispatch(uint32_t handle, Work&& work) {
    return dispatchOnConnection(handle,
                                [&work](qarn::BISS_Dll::BISSConnection& connection) { work(connection.bissHandle); });
}

}  // namespace biss_2wq
