#include "sim/ftdi/Emulator.h"

#include <algorithm>

namespace ftemu {

void copyText(char* target, std::size_t capacity, const std::string& text) {
    if (target == nullptr) {
        return;
    }
    const std::size_t n = std::min(text.size(), capacity - 1);
    std::copy_n(text.begin(), n, target);
    target[n] = '\0';
}

Emulator& Emulator::instance() {
    static Emulator emulator;
    static const bool initialised = (emulator.reset(), true);
    (void)initialised;
    return emulator;
}

void Emulator::reset() {
    adapters.clear();
    adapters.push_back(std::make_unique<MpsseAdapter>("KQ3U A", "KQ000001"));
    libraryVersion = 0x00010428;
    calls.clear();
    protocolErrors.clear();
    rules_.clear();
    shortWrites_.clear();
    shortReads_.clear();
}

MpsseAdapter* Emulator::adapter(uint32_t index) {
    return index < adapters.size() ? adapters[index].get() : nullptr;
}

MpsseAdapter* Emulator::fromHandle(void* handle, uint32_t* index) {
    const auto session = reinterpret_cast<uintptr_t>(handle);
    for (uint32_t i = 0; i < adapters.size(); ++i) {
        if (adapters[i]->open && adapters[i]->session == session) {
            *index = i;
            return adapters[i].get();
        }
    }
    *index = UINT32_MAX;
    return nullptr;
}

void* Emulator::newHandle(MpsseAdapter& adapter) {
    // Session numbers are never reused, so a stale handle never reaches a new session.
    adapter.beginSession(++nextSession_);
    return reinterpret_cast<void*>(adapter.session);
}

void Emulator::failCalls(const std::string& function, uint32_t skip, uint32_t count,
                         uint32_t status) {
    rules_.push_back(Rule{function, skip, count, status});
}

uint32_t Emulator::plannedFailure(const std::string& function) {
    for (auto& rule : rules_) {
        if (rule.function != function || (rule.skip == 0 && rule.count == 0)) {
            continue;
        }
        if (rule.skip > 0) {
            --rule.skip;
            return 0;
        }
        --rule.count;
        return rule.status;
    }
    return 0;
}

uint32_t Emulator::limit(std::vector<Short>& plan) {
    if (plan.empty()) {
        return UINT32_MAX;
    }
    if (plan.front().skip > 0) {
        --plan.front().skip;
        return UINT32_MAX;
    }
    const uint32_t bytes = plan.front().bytes;
    plan.erase(plan.begin());
    return bytes;
}

}  // namespace ftemu
