#include "sim/usb/EmulatedUsbDevice.h"

#include "sim/usb/UmockdevTestbed.h"
#include "sim/usb/UsbDescriptors.h"

#include <sys/stat.h>
#include <unistd.h>
#include <sys/ioctl.h>  // before linux/usbdevice_fs.h, which uses its macros
#include <linux/usbdevice_fs.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

namespace sim::usb {

namespace {

constexpr std::uint32_t kCapabilities = USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM;
constexpr std::uint8_t kDirectionIn = 0x80;
constexpr std::uint8_t kStandardDeviceIn = 0x80;
constexpr std::uint8_t kGetDescriptor = 6;
constexpr std::size_t kSetupLength = 8;
constexpr char kUsbfsDriver[] = "usbfs";
constexpr std::chrono::milliseconds kSettlePoll{5};

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Looks into the client's memory; null when the client's pointer leads nowhere.
UMockdevIoctlData* resolve(UMockdevIoctlData* data, std::size_t offset, std::size_t length) {
    GError* error = nullptr;
    UMockdevIoctlData* const resolved = umockdev_ioctl_data_resolve(data, offset, length, &error);
    if (error != nullptr) {
        g_error_free(error);
        return nullptr;
    }
    return resolved;
}

template <typename T>
std::optional<T> readArgument(UMockdevIoctlData* arg) {
    UMockdevIoctlData* const data = resolve(arg, 0, sizeof(T));
    if (data == nullptr) {
        return std::nullopt;
    }
    T value{};
    std::memcpy(&value, data->data, sizeof(T));
    return value;
}

template <typename T>
bool writeArgument(UMockdevIoctlData* arg, const T& value) {
    UMockdevIoctlData* const data = resolve(arg, 0, sizeof(T));
    if (data == nullptr) {
        return false;
    }
    std::memcpy(data->data, &value, sizeof(T));
    return true;
}

std::uint16_t readWord(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::string hexText(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    char digits[3];
    for (const std::uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", byte);
        text += digits;
    }
    return text;
}

// One URB the host submitted, kept until the host reaps it.
//
// umockdev copies a resolved block back to the host only when it differs from the
// bytes it read at resolve time, and never renews that copy. So the header stays as
// the host submitted it until the URB completes: had the submit written, say,
// -EINPROGRESS there, a completion that restores the submitted bytes (status 0 after
// a zero-length packet) would not be copied back and the host would reap the URB
// unfinished.
struct Urb {
    GObjectPtr<UMockdevIoctlData> data;  // the usbdevfs_urb as umockdev mirrors it
    UMockdevIoctlData* buffer = nullptr;  // its data buffer, owned by `data`
    UMockdevIoctlClient* client = nullptr;  // the open handle it came through
    std::size_t received = 0;  // bytes moved so far
    usbdevfs_urb& header() const { return *reinterpret_cast<usbdevfs_urb*>(data->data); }
    void finish(int status) const {
        header().status = status;
        header().actual_length = static_cast<int>(received);
    }
};

struct InItem {
    std::vector<std::uint8_t> packet;
    bool stall = false;
};

struct EndpointState {
    Endpoint endpoint;
    std::deque<InItem> queue;
    bool halted = false;
    std::optional<std::size_t> packetsBeforeHold;
    std::optional<std::size_t> shortenNext;
    std::size_t shortenAfter = 0;  // OUT transfers taken whole before shortenNext applies
    bool outHeld = false;  // OUT transfers stay pending until the host gives up
    std::optional<std::size_t> heldOutsLeft;  // unset: held until releaseOut
};

// How an ioctl ends; a reaped URB lives until the client has its answer.
struct Reply {
    long result = 0;
    int error = 0;
    std::optional<Urb> keepUntilComplete;
};
Reply success(long result = 0) { return Reply{result, 0, std::nullopt}; }
Reply failure(int error) { return Reply{-1, error, std::nullopt}; }

std::string deviceName(const DeviceDescription& description) {
    return std::to_string(description.busNumber) + "-" + std::to_string(description.portNumber);
}

std::string devicePath(const DeviceDescription& description) {
    return "/devices/pci0000:00/usb" + std::to_string(description.busNumber) + "/" + deviceName(description);
}

std::string nodeName(const DeviceDescription& description) {
    char name[32];
    std::snprintf(name, sizeof name, "bus/usb/%03u/%03u", description.busNumber, description.deviceAddress);
    return name;
}

}  // namespace

struct EmulatedUsbDevice::State : DevicePort {
    State(DeviceDescription deviceDescription, DeviceModel& deviceModel, UMockdevTestbed* umockdevTestbed)
        : description(std::move(deviceDescription)),
          deviceBytes(deviceDescriptor(description)),
          configurationBytes(configurationDescriptor(description)),
          model(deviceModel),
          testbed(umockdevTestbed),
          devnode("/dev/" + nodeName(description)),
          syspath("/sys" + devicePath(description)),
          driverBound(!description.kernelDriver.empty()) {
        for (const Endpoint& endpoint : description.endpoints) {
            EndpointState state;
            state.endpoint = endpoint;
            endpoints.emplace(endpoint.address, std::move(state));
        }
    }

    // DevicePort: called with the lock held.
    void queueIn(std::uint8_t endpoint, const std::vector<std::uint8_t>& data) override {
        EndpointState& state = inEndpoint(endpoint);
        const std::size_t size = state.endpoint.maxPacketSize;
        std::size_t offset = 0;
        do {
            const std::size_t length = std::min(size, data.size() - offset);
            state.queue.push_back(InItem{std::vector<std::uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(offset),
                                                                   data.begin() + static_cast<std::ptrdiff_t>(offset + length)),
                                         false});
            offset += length;
        } while (offset < data.size());
    }

    void queueStall(std::uint8_t endpoint) override {
        EndpointState& state = endpointState(endpoint);
        if ((endpoint & kDirectionIn) != 0) {
            state.queue.push_back(InItem{{}, true});
        } else {
            state.halted = true;
        }
    }

    void unplug() override { gone = true; }

    EndpointState& endpointState(std::uint8_t endpoint) {
        const auto found = endpoints.find(endpoint);
        if (found == endpoints.end()) {
            throw std::invalid_argument("The emulated device has no endpoint " + std::to_string(endpoint));
        }
        return found->second;
    }

    EndpointState& outEndpoint(std::uint8_t endpoint) {
        if ((endpoint & kDirectionIn) != 0) {
            throw std::invalid_argument("OUT fault on IN endpoint " + std::to_string(endpoint));
        }
        return endpointState(endpoint);
    }

    EndpointState& inEndpoint(std::uint8_t endpoint) {
        if ((endpoint & kDirectionIn) == 0) {
            throw std::invalid_argument("IN data queued on OUT endpoint " + std::to_string(endpoint));
        }
        return endpointState(endpoint);
    }

    void plug();
    void unplugFromTestbed();

    gboolean handle(UMockdevIoctlClient* client);
    bool claimed() const;
    bool heldElsewhere(UMockdevIoctlClient* client) const;
    void claim(UMockdevIoctlClient* client);
    std::size_t openHandles() const;
    std::string unsettled() const;

    // Request handlers, called with the lock held.
    Reply capabilities(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    Reply claimInterface(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    Reply releaseInterface(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    Reply setInterface(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    Reply clearHalt(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    Reply resetDevice(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    Reply getDriver(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    Reply driverIoctl(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    Reply disconnectClaim(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    Reply getSpeed(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    Reply submitUrb(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    Reply discardUrb(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    Reply reapUrb(UMockdevIoctlClient* client, UMockdevIoctlData* arg);

    int answerControl(Urb& urb);
    std::optional<std::vector<std::uint8_t>> standardReply(const ControlSetup& setup) const;
    void pump();
    bool fillIn(Urb& urb, EndpointState& state);

    mutable std::mutex mutex;
    const DeviceDescription description;
    const std::vector<std::uint8_t> deviceBytes;
    const std::vector<std::uint8_t> configurationBytes;
    DeviceModel& model;
    UMockdevTestbed* const testbed;
    const std::string devnode;
    const std::string syspath;
    std::string nodeFile;  // where the testbed keeps the node
    GObjectPtr<UMockdevIoctlBase> handler;

    std::map<std::uint8_t, EndpointState> endpoints;
    bool gone = false;
    bool detached = false;
    bool driverBound;
    // The open handle holding interface 0, as usbfs keeps it per file: another handle's
    // claim is refused until this one releases it or closes. Kept referenced so that a
    // closed handle can still be asked whether it is connected.
    GObjectPtr<UMockdevIoctlClient> claimant;
    std::uint8_t alternateSetting = 0;
    std::size_t resets = 0;
    std::size_t submitted = 0;
    std::vector<ControlSetup> controlLog;
    std::list<Urb> pending;  // submitted IN URBs waiting for data
    std::deque<Urb> done;  // completed or discarded, waiting to be reaped
};

namespace {

using State = EmulatedUsbDevice::State;
using RequestHandler = Reply (State::*)(UMockdevIoctlClient*, UMockdevIoctlData*);

struct RequestEntry {
    gulong request;
    RequestHandler handle;
    bool allowedWhenGone;
};

// The usbfs requests libusb issues on Linux, and who answers them.
constexpr RequestEntry kRequests[] = {
    {USBDEVFS_GET_CAPABILITIES, &State::capabilities, false},
    {USBDEVFS_CLAIMINTERFACE, &State::claimInterface, false},
    {USBDEVFS_RELEASEINTERFACE, &State::releaseInterface, false},
    {USBDEVFS_SETINTERFACE, &State::setInterface, false},
    {USBDEVFS_CLEAR_HALT, &State::clearHalt, false},
    {USBDEVFS_RESET, &State::resetDevice, false},
    {USBDEVFS_GETDRIVER, &State::getDriver, false},
    {USBDEVFS_IOCTL, &State::driverIoctl, false},
    {USBDEVFS_DISCONNECT_CLAIM, &State::disconnectClaim, false},
    {USBDEVFS_GET_SPEED, &State::getSpeed, false},
    {USBDEVFS_SUBMITURB, &State::submitUrb, false},
    {USBDEVFS_DISCARDURB, &State::discardUrb, false},
    {USBDEVFS_REAPURB, &State::reapUrb, true},  // never blocks: libusb uses only the next one
    {USBDEVFS_REAPURBNDELAY, &State::reapUrb, true},
};

const RequestEntry* findRequest(gulong request) {
    const auto found = std::find_if(std::begin(kRequests), std::end(kRequests),
                                    [request](const RequestEntry& entry) { return entry.request == request; });
    return found == std::end(kRequests) ? nullptr : found;
}

// Each signal connection keeps the state alive while umockdev may still call it.
using StateRef = std::shared_ptr<State>;

void releaseStateRef(gpointer data, GClosure* /*closure*/) { delete static_cast<StateRef*>(data); }

gboolean onHandleIoctl(UMockdevIoctlBase* /*handler*/, UMockdevIoctlClient* client, gpointer data) {
    return (*static_cast<StateRef*>(data))->handle(client);
}

template <typename Function>
void connectSignal(UMockdevIoctlBase* handler, const char* signal, Function* function,
                   const std::shared_ptr<State>& state) {
    g_signal_connect_data(handler, signal, reinterpret_cast<GCallback>(function), new StateRef(state),
                          &releaseStateRef, GConnectFlags(0));
}

}  // namespace

void State::plug() {
    std::ostringstream record;
    record << "P: " << devicePath(description) << "\n"
           << "N: " << nodeName(description) << "\n"
           << "E: SUBSYSTEM=usb\n"
           << "E: DEVTYPE=usb_device\n"
           << "E: DEVNAME=" << devnode << "\n"
           << "A: busnum=" << unsigned{description.busNumber} << "\n"
           << "A: devnum=" << unsigned{description.deviceAddress} << "\n"
           << "A: speed=" << sysfsSpeed(description.speed) << "\n"
           << "A: bConfigurationValue=1\n";
    std::vector<std::uint8_t> descriptors = deviceBytes;
    descriptors.insert(descriptors.end(), configurationBytes.begin(), configurationBytes.end());
    record << "H: descriptors=" << hexText(descriptors) << "\n";

    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(testbed, record.str().c_str(), &error)) {
        const std::string message = error != nullptr ? error->message : "unknown error";
        g_clear_error(&error);
        throw std::runtime_error("Emulated USB device not added: " + message);
    }
    gchar* const root = umockdev_testbed_get_root_dir(testbed);
    nodeFile = std::filesystem::canonical(root).string() + devnode;
    g_free(root);
    if (description.mappableMemory > 0) {
        // libusb maps the node itself; the file's pages are the device memory.
        std::filesystem::resize_file(nodeFile, description.mappableMemory);
        return;
    }
    // A FIFO instead of umockdev's empty file: libusb's mmap of the node then fails,
    // instead of mapping pages that cannot be read.
    if (::unlink(nodeFile.c_str()) != 0 || ::mkfifo(nodeFile.c_str(), 0666) != 0) {
        throw std::runtime_error("Emulated USB device node not replaced: " + nodeFile);
    }
}

void State::unplugFromTestbed() {
    GError* error = nullptr;
    if (handler) {
        umockdev_testbed_detach_ioctl(testbed, devnode.c_str(), &error);
        g_clear_error(&error);
        g_signal_handlers_destroy(handler.get());
        handler.reset();
    }
    umockdev_testbed_remove_device(testbed, syspath.c_str());
}

gboolean State::handle(UMockdevIoctlClient* client) {
    const gulong request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* const arg = umockdev_ioctl_client_get_arg(client);
    Reply reply = failure(ENOTTY);
    {
        const std::lock_guard<std::mutex> lock(mutex);
        const RequestEntry* const entry = findRequest(request);
        if (detached) {
            reply = failure(ENODEV);
        } else if (entry != nullptr && gone && !entry->allowedWhenGone) {
            reply = failure(ENODEV);
        } else if (entry != nullptr) {
            try {
                reply = (this->*entry->handle)(client, arg);
            } catch (...) {
                reply = failure(EIO);
            }
        }
    }
    umockdev_ioctl_client_complete(client, reply.result, reply.error);
    return TRUE;
}

std::size_t State::openHandles() const {
    // umockdev reports no close of the node, but every open handle is a descriptor of
    // this process on the testbed's file.
    std::size_t count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code unreadable;
        if (std::filesystem::read_symlink(entry.path(), unreadable).string() == nodeFile) {
            ++count;
        }
    }
    return count;
}

std::string State::unsettled() const {
    const std::lock_guard<std::mutex> lock(mutex);
    std::string report;
    const auto add = [&report](std::size_t count, const char* what) {
        if (count > 0) {
            report += (report.empty() ? "" : "; ") + std::to_string(count) + " " + what;
        }
    };
    add(openHandles(), "handle(s) still open");
    add(pending.size(), "URB(s) neither completed nor discarded");
    add(done.size(), "completed URB(s) never reaped");
    return report;
}

Reply State::capabilities(UMockdevIoctlClient*, UMockdevIoctlData* arg) {
    return writeArgument(arg, kCapabilities) ? success() : failure(EFAULT);
}

Reply State::claimInterface(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    const auto interfaceNumber = readArgument<unsigned int>(arg);
    if (!interfaceNumber) {
        return failure(EFAULT);
    }
    if (*interfaceNumber != 0) {
        return failure(ENOENT);
    }
    if (driverBound || heldElsewhere(client)) {
        return failure(EBUSY);
    }
    claim(client);
    return success();
}

Reply State::releaseInterface(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    const auto interfaceNumber = readArgument<unsigned int>(arg);
    if (!interfaceNumber) {
        return failure(EFAULT);
    }
    if (*interfaceNumber != 0 || !claimed() || claimant.get() != client) {
        return failure(EINVAL);
    }
    claimant.reset();
    return success();
}

bool State::claimed() const {
    // Closing the file gives its claim back, as the kernel does.
    return claimant && umockdev_ioctl_client_get_connected(claimant.get());
}

bool State::heldElsewhere(UMockdevIoctlClient* client) const { return claimed() && claimant.get() != client; }

void State::claim(UMockdevIoctlClient* client) {
    claimant.reset(static_cast<UMockdevIoctlClient*>(g_object_ref(client)));
}

Reply State::setInterface(UMockdevIoctlClient*, UMockdevIoctlData* arg) {
    const auto setting = readArgument<usbdevfs_setinterface>(arg);
    if (!setting) {
        return failure(EFAULT);
    }
    if (setting->interface != 0) {
        return failure(ENOENT);
    }
    if (setting->altsetting >= description.alternateSettings) {
        return failure(EINVAL);
    }
    alternateSetting = static_cast<std::uint8_t>(setting->altsetting);
    model.onAlternateSetting(0, alternateSetting, *this);
    return success();
}

Reply State::clearHalt(UMockdevIoctlClient*, UMockdevIoctlData* arg) {
    const auto endpoint = readArgument<unsigned int>(arg);
    if (!endpoint) {
        return failure(EFAULT);
    }
    const auto found = endpoints.find(static_cast<std::uint8_t>(*endpoint));
    if (found == endpoints.end()) {
        return failure(ENOENT);
    }
    found->second.halted = false;
    return success();
}

Reply State::resetDevice(UMockdevIoctlClient*, UMockdevIoctlData*) {
    ++resets;
    alternateSetting = 0;
    for (auto& entry : endpoints) {
        entry.second.halted = false;
    }
    return success();
}

Reply State::getDriver(UMockdevIoctlClient*, UMockdevIoctlData* arg) {
    UMockdevIoctlData* const data = resolve(arg, 0, sizeof(usbdevfs_getdriver));
    if (data == nullptr) {
        return failure(EFAULT);
    }
    auto& query = *reinterpret_cast<usbdevfs_getdriver*>(data->data);
    if (query.interface != 0) {
        return failure(EINVAL);
    }
    const std::string name = driverBound ? description.kernelDriver : claimed() ? kUsbfsDriver : "";
    if (name.empty()) {
        return failure(ENODATA);
    }
    std::snprintf(query.driver, sizeof query.driver, "%s", name.c_str());
    return success();
}

Reply State::driverIoctl(UMockdevIoctlClient*, UMockdevIoctlData* arg) {
    const auto command = readArgument<usbdevfs_ioctl>(arg);
    if (!command) {
        return failure(EFAULT);
    }
    if (command->ifno != 0) {
        return failure(EINVAL);
    }
    if (command->ioctl_code == static_cast<int>(USBDEVFS_DISCONNECT)) {
        if (!driverBound) {
            return failure(ENODATA);
        }
        driverBound = false;
        return success();
    }
    if (command->ioctl_code == static_cast<int>(USBDEVFS_CONNECT)) {
        if (claimed()) {
            return failure(EBUSY);
        }
        driverBound = !description.kernelDriver.empty();
        return success();
    }
    return failure(ENOTTY);
}

Reply State::disconnectClaim(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    const auto request = readArgument<usbdevfs_disconnect_claim>(arg);
    if (!request) {
        return failure(EFAULT);
    }
    if (request->interface != 0) {
        return failure(EINVAL);
    }
    // Another handle's claim counts as the usbfs driver bound to the interface.
    if (driverBound || heldElsewhere(client)) {
        const std::string bound = driverBound ? description.kernelDriver : kUsbfsDriver;
        const bool named = bound == std::string(request->driver);
        const bool detach = (request->flags & USBDEVFS_DISCONNECT_CLAIM_IF_DRIVER) != 0     ? named
                            : (request->flags & USBDEVFS_DISCONNECT_CLAIM_EXCEPT_DRIVER) != 0 ? !named
                                                                                              : true;
        if (!detach) {
            return failure(EBUSY);
        }
        driverBound = false;
    }
    claim(client);
    return success();
}

Reply State::getSpeed(UMockdevIoctlClient*, UMockdevIoctlData*) { return success(kernelSpeedCode(description.speed)); }

Reply State::submitUrb(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    UMockdevIoctlData* const data = resolve(arg, 0, sizeof(usbdevfs_urb));
    if (data == nullptr) {
        return failure(EFAULT);
    }
    Urb urb{GObjectPtr<UMockdevIoctlData>(static_cast<UMockdevIoctlData*>(g_object_ref(data))), nullptr, client};
    usbdevfs_urb& header = urb.header();
    if (header.buffer_length < 0) {
        return failure(EINVAL);
    }
    if (header.buffer_length > 0) {
        urb.buffer = resolve(data, offsetof(usbdevfs_urb, buffer), static_cast<std::size_t>(header.buffer_length));
        if (urb.buffer == nullptr) {
            return failure(EFAULT);
        }
    }

    if (header.type == USBDEVFS_URB_TYPE_CONTROL) {
        if ((header.endpoint & 0x7F) != 0) {
            return failure(EINVAL);
        }
        ++submitted;
        urb.finish(answerControl(urb));
        done.push_back(std::move(urb));
        return success();
    }
    if (header.type != USBDEVFS_URB_TYPE_INTERRUPT && header.type != USBDEVFS_URB_TYPE_BULK) {
        return failure(EINVAL);
    }
    const auto found = endpoints.find(header.endpoint);
    if (found == endpoints.end()) {
        return failure(ENOENT);
    }
    EndpointState& state = found->second;
    // As usbfs: a bulk URB may go to an interrupt endpoint, an interrupt URB only to one.
    if (header.type == USBDEVFS_URB_TYPE_INTERRUPT && state.endpoint.type != EndpointType::Interrupt) {
        return failure(EINVAL);
    }
    ++submitted;
    if ((header.endpoint & kDirectionIn) != 0) {
        pending.push_back(std::move(urb));
        return success();
    }
    if (state.halted) {
        urb.finish(-EPIPE);
        done.push_back(std::move(urb));
        return success();
    }
    if (state.outHeld) {
        if (state.heldOutsLeft && --*state.heldOutsLeft == 0) {
            state.outHeld = false;
            state.heldOutsLeft.reset();
        }
        pending.push_back(std::move(urb));
        return success();
    }
    // OUT data reaches the model packet by packet, as it would cross the bus; a
    // shortened transfer ends after the bytes the device took.
    std::size_t length = static_cast<std::size_t>(header.buffer_length);
    if (state.shortenNext && state.shortenAfter > 0) {
        --state.shortenAfter;
    } else if (state.shortenNext) {
        length = std::min(length, *state.shortenNext);
        state.shortenNext.reset();
    }
    const std::size_t size = state.endpoint.maxPacketSize;
    std::size_t offset = 0;
    do {
        const std::size_t packetLength = std::min(size, length - offset);
        const std::uint8_t* const start = length > 0 ? urb.buffer->data + offset : nullptr;
        model.onOutPacket(header.endpoint, std::vector<std::uint8_t>(start, start + packetLength), *this);
        offset += packetLength;
    } while (offset < length);
    urb.received = length;
    urb.finish(0);
    done.push_back(std::move(urb));
    return success();
}

Reply State::discardUrb(UMockdevIoctlClient*, UMockdevIoctlData* arg) {
    gulong address = 0;
    std::memcpy(&address, arg->data, std::min(sizeof address, static_cast<std::size_t>(arg->data_len)));
    const auto found = std::find_if(pending.begin(), pending.end(),
                                    [address](const Urb& urb) { return urb.data->client_addr == address; });
    if (found == pending.end()) {
        return failure(EINVAL);
    }
    found->finish(-ENOENT);
    done.push_back(std::move(*found));
    pending.erase(found);
    return success();
}

Reply State::reapUrb(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    pump();
    const auto found =
        std::find_if(done.begin(), done.end(), [client](const Urb& urb) { return urb.client == client; });
    if (found == done.end()) {
        return failure(gone ? ENODEV : EAGAIN);
    }
    UMockdevIoctlData* const slot = resolve(arg, 0, sizeof(void*));
    if (slot == nullptr) {
        return failure(EFAULT);
    }
    umockdev_ioctl_data_set_ptr(slot, 0, found->data.get());
    Reply reply = success();
    reply.keepUntilComplete = std::move(*found);
    done.erase(found);
    return reply;
}

// The status the control transfer ends with; the data moved goes to urb.received.
int State::answerControl(Urb& urb) {
    const auto bufferLength = static_cast<std::size_t>(urb.header().buffer_length);
    if (bufferLength < kSetupLength) {
        return -EINVAL;
    }
    std::uint8_t* const bytes = urb.buffer->data;
    const ControlSetup setup{bytes[0], bytes[1], readWord(bytes + 2), readWord(bytes + 4), readWord(bytes + 6)};
    controlLog.push_back(setup);
    std::uint8_t* const payload = bytes + kSetupLength;
    const std::size_t capacity = std::min<std::size_t>(bufferLength - kSetupLength, setup.length);
    if ((setup.requestType & kDirectionIn) != 0) {
        std::optional<std::vector<std::uint8_t>> reply = standardReply(setup);
        if (!reply) {
            reply = model.onControlRequest(setup, {}, *this);
        }
        if (!reply) {
            return -EPIPE;
        }
        const std::size_t length = std::min(reply->size(), capacity);
        std::copy_n(reply->begin(), length, payload);
        urb.received = length;
        return 0;
    }
    const std::vector<std::uint8_t> outData(payload, payload + capacity);
    if (!model.onControlRequest(setup, outData, *this)) {
        return -EPIPE;
    }
    urb.received = capacity;
    return 0;
}

std::optional<std::vector<std::uint8_t>> State::standardReply(const ControlSetup& setup) const {
    if (setup.requestType != kStandardDeviceIn || setup.request != kGetDescriptor) {
        return std::nullopt;
    }
    const auto type = static_cast<std::uint8_t>(setup.value >> 8);
    const auto index = static_cast<std::uint8_t>(setup.value & 0xFF);
    if (type == kDeviceDescriptorType) {
        return deviceBytes;
    }
    if (type == kConfigurationDescriptorType && index == 0) {
        return configurationBytes;
    }
    if (type == kStringDescriptorType) {
        return stringDescriptor(description, index, setup.index);
    }
    return std::nullopt;
}

void State::pump() {
    for (auto urb = pending.begin(); urb != pending.end();) {
        bool finished = true;
        if (gone) {
            // The kernel ends every URB of a device that left the bus.
            urb->finish(-ESHUTDOWN);
        } else {
            EndpointState& state = endpoints.at(urb->header().endpoint);
            if (state.halted) {
                urb->finish(-EPIPE);
            } else if ((urb->header().endpoint & kDirectionIn) == 0) {
                finished = false;  // a held OUT transfer waits to be discarded
            } else {
                finished = fillIn(*urb, state);
            }
        }
        if (finished) {
            done.push_back(std::move(*urb));
            urb = pending.erase(urb);
        } else {
            ++urb;
        }
    }
}

bool State::fillIn(Urb& urb, EndpointState& state) {
    const auto bufferLength = static_cast<std::size_t>(urb.header().buffer_length);
    const auto heldBack = [&state]() { return state.packetsBeforeHold && *state.packetsBeforeHold == 0; };
    if (state.queue.empty() && !heldBack()) {
        model.onInRequest(state.endpoint.address, *this);
    }
    while (!state.queue.empty() && !heldBack()) {
        InItem item = std::move(state.queue.front());
        state.queue.pop_front();
        if (item.stall) {
            state.halted = true;
            urb.finish(-EPIPE);
            return true;
        }
        if (state.packetsBeforeHold) {
            --*state.packetsBeforeHold;
        }
        std::vector<std::uint8_t>& packet = item.packet;
        if (state.shortenNext) {
            packet.resize(std::min(packet.size(), *state.shortenNext));
            state.shortenNext.reset();
        }
        const std::size_t taken = std::min(packet.size(), bufferLength - urb.received);
        std::copy_n(packet.begin(), taken, urb.buffer->data + urb.received);
        urb.received += taken;
        if (taken < packet.size()) {
            urb.finish(-EOVERFLOW);
            return true;
        }
        // A short packet ends the transfer, and so does a full buffer.
        if (packet.size() < state.endpoint.maxPacketSize || urb.received == bufferLength) {
            urb.finish(0);
            return true;
        }
    }
    return false;
}

EmulatedUsbDevice::EmulatedUsbDevice(UsbTestbed& testbed, DeviceDescription description, DeviceModel& model)
    : state_(std::make_shared<State>(std::move(description), model, testbed.impl_->testbed)) {
    state_->plug();
    state_->handler.reset(umockdev_ioctl_base_new());
    connectSignal(state_->handler.get(), "handle-ioctl", &onHandleIoctl, state_);
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(state_->testbed, state_->devnode.c_str(), state_->handler.get(), &error)) {
        const std::string message = error != nullptr ? error->message : "unknown error";
        g_clear_error(&error);
        state_->unplugFromTestbed();
        throw std::runtime_error("Emulated USB device node not served: " + message);
    }
}

EmulatedUsbDevice::~EmulatedUsbDevice() {
    {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        state_->detached = true;
    }
    state_->unplugFromTestbed();
}

const DeviceDescription& EmulatedUsbDevice::description() const { return state_->description; }

void EmulatedUsbDevice::queueIn(std::uint8_t endpoint, const std::vector<std::uint8_t>& data) {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    state_->queueIn(endpoint, data);
}

void EmulatedUsbDevice::queueStall(std::uint8_t endpoint) {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    state_->queueStall(endpoint);
}

void EmulatedUsbDevice::stall(std::uint8_t endpoint) {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    state_->endpointState(endpoint).halted = true;
}

void EmulatedUsbDevice::holdIn(std::uint8_t endpoint, std::size_t packetsBeforeHold) {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    state_->inEndpoint(endpoint).packetsBeforeHold = packetsBeforeHold;
}

void EmulatedUsbDevice::releaseIn(std::uint8_t endpoint) {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    state_->inEndpoint(endpoint).packetsBeforeHold.reset();
}

void EmulatedUsbDevice::shortenNextIn(std::uint8_t endpoint, std::size_t bytes) {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    state_->inEndpoint(endpoint).shortenNext = bytes;
}

void EmulatedUsbDevice::holdOut(std::uint8_t endpoint, std::optional<std::size_t> transfers) {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    EndpointState& state = state_->outEndpoint(endpoint);
    state.outHeld = !transfers || *transfers > 0;
    state.heldOutsLeft = state.outHeld ? transfers : std::nullopt;
}

void EmulatedUsbDevice::releaseOut(std::uint8_t endpoint) {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    EndpointState& state = state_->outEndpoint(endpoint);
    state.outHeld = false;
    state.heldOutsLeft.reset();
}

void EmulatedUsbDevice::shortenNextOut(std::uint8_t endpoint, std::size_t bytes, std::size_t skipped) {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    EndpointState& state = state_->outEndpoint(endpoint);
    state.shortenNext = bytes;
    state.shortenAfter = skipped;
}

void EmulatedUsbDevice::unplug() {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    state_->unplug();
}

bool EmulatedUsbDevice::interfaceClaimed() const {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->claimed();
}

std::uint8_t EmulatedUsbDevice::alternateSetting() const {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->alternateSetting;
}

bool EmulatedUsbDevice::kernelDriverBound() const {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->driverBound;
}

std::size_t EmulatedUsbDevice::resets() const {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->resets;
}

std::size_t EmulatedUsbDevice::submittedUrbs() const {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->submitted;
}

std::vector<ControlSetup> EmulatedUsbDevice::controlRequests() const {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->controlLog;
}

std::size_t EmulatedUsbDevice::queuedInBytes(std::uint8_t endpoint) const {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    std::size_t bytes = 0;
    for (const InItem& item : state_->inEndpoint(endpoint).queue) {
        bytes += item.packet.size();
    }
    return bytes;
}

bool EmulatedUsbDevice::memoryMapped() const {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.size() >= state_->nodeFile.size() &&
            line.compare(line.size() - state_->nodeFile.size(), std::string::npos, state_->nodeFile) == 0) {
            return true;
        }
    }
    return false;
}

std::string EmulatedUsbDevice::checkSettled(std::chrono::milliseconds wait) const {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        std::string report = state_->unsettled();
        if (report.empty() || std::chrono::steady_clock::now() >= deadline) {
            return report;
        }
        std::this_thread::sleep_for(kSettlePoll);
    }
}

}  // namespace sim::usb
