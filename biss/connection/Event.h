#pragma once
// Work to be run on one connection by the event dispatcher.

#include <functional>
#include <memory>
#include <utility>

namespace qarn {

template <typename Connection>
class Event {
public:
    virtual ~Event() = default;
    virtual void Execution(std::shared_ptr<Connection> connection) = 0;

protected:
    Event() = default;
    Event(const Event&) = default;
    Event& operator=(const Event&) = default;
};

// One BISS_* call: its arguments captured in `work` together with its body.
template <typename Connection>
class BissInterfaceEvent : public Event<Connection> {
public:
    using Work = std::function<void(std::shared_ptr<Connection>)>;

    explicit BissInterfaceEvent(Work body) : work(std::move(body)) {}

    // An empty work raises std::bad_function_call.
    void Execution(std::shared_ptr<Connection> connection) override { work(connection); }

    Work work;
};

}  // namespace qarn
