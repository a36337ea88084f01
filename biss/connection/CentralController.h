#pragma once
// The registry of numbered connections, the dispatcher that runs every BISS_* call's work on
// one of them, and the status of the last call. Nothing here raises: every failure ends in
// the status and, when a connection ran the work, in its error log.

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <string>

#include "biss/connection/ErrorLog.h"
#include "biss/connection/Event.h"
#include "biss/connection/EventStatus.h"
#include "foundation/VxException.h"

namespace qarn {

namespace detail {

// The log first, then the status. Should memory run out while the texts are copied, the
// status still carries the code and category.
inline void recordFailure(EventStatus& status, ErrorLog* log, const VxException& error) noexcept {
    try {
        if (log != nullptr) {
            log->Add(error);
        }
        status.Set(error);
    } catch (...) {
        status.SetCodeOnly(error.code, error.category);
    }
}

// Builds the error only here, so that running out of memory while building it is caught too.
template <ErrorKind Kind, typename MakeDetails>
void recordNew(EventStatus& status, ErrorLog* log, MakeDetails&& makeDetails) noexcept {
    try {
        recordFailure(status, log, VxError<Kind>(makeDetails()));
    } catch (...) {
        status.SetCodeOnly(errorKindInfo(Kind).code, errorKindInfo(Kind).category);
    }
}

}  // namespace detail

template <typename Connection>
class HandleControl {
public:
    // Builds a connection under a key that no open connection holds.
    int CreateInstance(int key) {
        connections.emplace(key, std::make_shared<Connection>());
        return key;
    }

    std::shared_ptr<Connection> getPointer(int key) const {
        const auto it = connections.find(key);
        return it != connections.end() ? it->second : nullptr;
    }

    // The count of open connections plus 1; where that is taken (after an out-of-order close),
    // the lowest positive number that is free.
    int FreeKey() const {
        const int preferred = static_cast<int>(connections.size()) + 1;
        if (connections.find(preferred) == connections.end()) {
            return preferred;
        }
        int key = 1;
        for (const auto& entry : connections) {
            if (entry.first != key) {
                break;
            }
            ++key;
        }
        return key;
    }

    std::map<int, std::shared_ptr<Connection>> connections;
};

// Connection needs a member `errorLog` of type ErrorLog.
template <typename Connection>
class EventDispatcher {
public:
    EventDispatcher(HandleControl<Connection>& handleControl, EventStatus& eventStatus)
        : handles(handleControl), status(eventStatus) {}

    void TransferEvent(uint32_t handle, Event<Connection>& event) noexcept {
        // The running call keeps the connection alive even if the work closes it.
        const std::shared_ptr<Connection> connection = handles.getPointer(static_cast<int>(handle));
        if (!connection) {
            detail::recordNew<ErrorKind::InvalidHandle>(
                status, nullptr, [handle] { return "Can't use handle value " + std::to_string(handle) + "."; });
            return;
        }
        status.Reset();
        ErrorLog* const log = &connection->errorLog;
        try {
            event.Execution(connection);
        } catch (const VxException& error) {
            detail::recordFailure(status, log, error);
        } catch (const std::exception& error) {
            detail::recordNew<ErrorKind::UnhandledException>(
                status, log, [&error] { return std::string("Unhandled runtime error: ") + error.what(); });
        } catch (...) {
            detail::recordNew<ErrorKind::UnhandledException>(
                status, log, [] { return std::string("Unhandled runtime error: unknown exception"); });
        }
    }

private:
    HandleControl<Connection>& handles;
    EventStatus& status;
};

template <typename Connection>
class CentralController {
public:
    CentralController() : dispatcher(handles, status) {}
    CentralController(const CentralController&) = delete;
    CentralController& operator=(const CentralController&) = delete;

    // The new connection's handle number, or 0 when it could not be made (see the status).
    int Open() noexcept {
        status.Reset();
        try {
            return handles.CreateInstance(handles.FreeKey());
        } catch (const std::bad_alloc& error) {
            detail::recordNew<ErrorKind::OutOfMemory>(status, nullptr, [&error] {
                return std::string("Not enough PC-memory to create handle. Caught:") + error.what();
            });
        } catch (const std::exception& error) {
            detail::recordNew<ErrorKind::UnhandledException>(
                status, nullptr, [&error] { return std::string("Unhandled runtime error: ") + error.what(); });
        }
        return 0;
    }

    void Close(int handle) noexcept {
        status.Reset();
        if (handles.connections.erase(handle) == 0) {
            detail::recordNew<ErrorKind::InvalidHandle>(status, nullptr,
                                                        [] { return std::string("Can't delete handle."); });
        }
    }

    // A call refused before any dispatch (a null result pointer of an undispatched call).
    template <ErrorKind Kind>
    void Refuse() noexcept {
        detail::recordNew<Kind>(status, nullptr, [] { return std::string(); });
    }

    HandleControl<Connection> handles;
    EventDispatcher<Connection> dispatcher;
    EventStatus status;
};

}  // namespace qarn
