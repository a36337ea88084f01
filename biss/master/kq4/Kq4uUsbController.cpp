#include "biss/master/kq4/Kq4uUsbController.h"

#include "foundation/CommunicationInterfaceException.h"
#include "platform/Clock.h"

#include <algorithm>
#include <stdexcept>

namespace biss::master::controller {

using namespace kq4u_usb_controller;

std::uint32_t Kq4uUsbController::rejectedPkgCounter = 0;

namespace {

// libusb results tested by value.
constexpr int ERROR_ACCESS = -3;
constexpr int ERROR_NO_DEVICE = -4;
constexpr int ERROR_TIMEOUT = -7;
constexpr int ERROR_OVERFLOW = -8;

constexpr int DESCRIPTOR_TEXT_SIZE = 128;
constexpr int FILTER_SERIAL_TEXT_SIZE = 256;
constexpr int CLEAR_TRANSFER_SIZE = 512;
constexpr unsigned int CLEAR_TIMEOUT_MS = 10;
constexpr int DRAIN_TRANSFER_SIZE = 65536;
constexpr unsigned int DRAIN_TIMEOUT_MS = 1;
constexpr unsigned int RESET_PAUSE_MS = 100;
constexpr int MULTI_CYCLE_TRANSFERS = 10;
constexpr int READ_REPLY_ATTEMPTS = 10;

std::string withoutTrailingBlanks(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

bool endsWith(std::string const& text, std::string const& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string quoted(std::string const& text) { return "\"" + text + "\""; }

std::string deviceNotFoundMessage(std::string const& serialFilter) {
    return serialFilter.empty() ? "Device not found!" : "Device with serial: " + quoted(serialFilter) + " not found!";
}

constexpr char const* NO_ACCESS_MESSAGE =
    "Can't open device (claim device interface), the device is probably used by another process.";

// The pairs of a map, in ascending address order.
std::vector<RegisterPair> pairsOf(chip::RegisterMap<unsigned char, unsigned char> const& registers) {
    return {registers.begin(), registers.end()};
}

}  // namespace

Kq4uUsbController::Kq4uUsbController(unsigned short vendor, unsigned short product, std::string const& serialFilter)
    : vendorId(vendor), productId(product), libUsb(std::make_unique<usb::LibUsb>()) {
    if (libUsb->get_version()->major != 1) {
        throw std::runtime_error("libusb version not supported");
    }
    deviceHandle = openDevice(serialFilter);
    if (deviceHandle == nullptr) {
        throw usb::exception::DeviceNotFound(deviceNotFoundMessage(serialFilter));
    }
    // From here on every failure closes the handle (and releases the interface once claimed).
    try {
        usb::LibUsb::libusb_device* const device = libUsb->get_device(deviceHandle);
        unsigned char ports[8] = {};
        libUsb->get_port_numbers(device, ports, static_cast<int>(sizeof ports));
        libUsb->get_device_speed(device);

        usb::LibUsb::libusb_device_descriptor descriptor{};
        int result = libUsb->get_device_descriptor(device, &descriptor);
        if (result < 0) {
            throw usb::exception::CommunicationFailed("libusb get device descriptor failed, error: " +
                                                      errorText(result));
        }
        usb::LibUsb::libusb_config_descriptor* config = nullptr;
        result = libUsb->get_config_descriptor(device, 0, &config);
        if (result < 0) {
            throw usb::exception::CommunicationFailed("libusb get config descriptor failed, error: " +
                                                      errorText(result));
        }
        unsigned char const interfaces = config->bNumInterfaces;
        libUsb->free_config_descriptor(config);
        if (interfaces != 1) {
            throw usb::exception::CommunicationFailed("Unexpected device interface count");
        }

        libUsb->set_auto_detach_kernel_driver(deviceHandle, 1);
        claimInterface();

        auto const readText = [this](unsigned char index) {
            unsigned char text[DESCRIPTOR_TEXT_SIZE] = {};
            int const length = libUsb->get_string_descriptor_ascii(deviceHandle, index, text, DESCRIPTOR_TEXT_SIZE);
            return length < 0 ? std::string() : std::string(reinterpret_cast<char const*>(text),
                                                            static_cast<std::size_t>(length));
        };
        try {
            std::string const manufacturer = readText(descriptor.iManufacturer);
            bool const checked = vendorId == CHECKED_VENDOR_ID && productId == CHECKED_PRODUCT_ID;
            if (checked && manufacturer != EXPECTED_MANUFACTURER_LABEL) {
                throw usb::exception::CommunicationFailed("Unexpected manufacturer label " + quoted(manufacturer) +
                                                          " (" + quoted(EXPECTED_MANUFACTURER_LABEL) + " expected)");
            }
            std::string const productText = readText(descriptor.iProduct);
            if (checked && productText != EXPECTED_PRODUCT_LABEL) {
                throw usb::exception::CommunicationFailed("Unexpected product label " + quoted(productText) + " (" +
                                                          quoted(EXPECTED_PRODUCT_LABEL) + " expected)");
            }
            unsigned char text[DESCRIPTOR_TEXT_SIZE] = {};
            int const length =
                libUsb->get_string_descriptor_ascii(deviceHandle, descriptor.iSerialNumber, text, DESCRIPTOR_TEXT_SIZE);
            if (length >= 0) {
                serial = withoutTrailingBlanks(
                    std::string(reinterpret_cast<char const*>(text), static_cast<std::size_t>(length)));
            }
        } catch (...) {
            libUsb->release_interface(deviceHandle, INTERFACE_NUMBER);
            throw;
        }
    } catch (...) {
        closeDevice();
        throw;
    }
}

Kq4uUsbController::~Kq4uUsbController() {
    try {
        flags.byte2Bit0 = false;
        commandMode1Read({STATUS_REGISTER});
        flags.byte2Bit0 = false;
        flags.byte3Bit3 = false;
        flags.byte3Bit4 = false;
        commandMode1Read({STATUS_REGISTER});
    } catch (std::exception const&) {
        // Closing the adapter must not fail.
    }
    if (deviceHandle != nullptr) {
        libUsb->release_interface(deviceHandle, INTERFACE_NUMBER);
        closeDevice();
    }
}

std::string Kq4uUsbController::getDriverVersionInfo() {
    usb::LibUsb temporary;
    auto const* const version = temporary.get_version();
    return "libusb" + std::to_string(version->major) + "." + std::to_string(version->minor) + "." +
           std::to_string(version->micro);
}

std::string Kq4uUsbController::errorText(int result) {
    char const* const text = libUsb->strerror(static_cast<usb::LibUsb::libusb_error>(result));
    return text != nullptr ? text : std::string();
}

Kq4uUsbController::DeviceHandle& Kq4uUsbController::handle() {
    // Only a reconnect that found no adapter leaves no handle.
    if (deviceHandle == nullptr) {
        throw usb::exception::DeviceDisconnected("Device disconnected");
    }
    return *deviceHandle;
}

usb::LibUsb::libusb_device_handle* Kq4uUsbController::openDevice(std::string const& serialFilter) {
    usb::LibUsb::libusb_device** list = nullptr;
    std::ptrdiff_t const count = libUsb->get_device_list(&list);
    if (count < 0 || list == nullptr) {
        return nullptr;
    }
    usb::LibUsb::libusb_device_handle* accepted = nullptr;
    for (std::ptrdiff_t i = 0; i < count && list[i] != nullptr && accepted == nullptr; ++i) {
        usb::LibUsb::libusb_device_descriptor descriptor{};
        if (libUsb->get_device_descriptor(list[i], &descriptor) < 0 || descriptor.idVendor != vendorId ||
            descriptor.idProduct != productId) {
            continue;
        }
        usb::LibUsb::libusb_device_handle* candidate = nullptr;
        if (libUsb->open(list[i], &candidate) != 0 || candidate == nullptr) {
            continue;
        }
        if (serialFilter.empty() || descriptor.iSerialNumber == 0) {
            accepted = candidate;
            break;
        }
        unsigned char text[FILTER_SERIAL_TEXT_SIZE] = {};
        int const length =
            libUsb->get_string_descriptor_ascii(candidate, descriptor.iSerialNumber, text, FILTER_SERIAL_TEXT_SIZE);
        if (length >= 0 &&
            endsWith(withoutTrailingBlanks(std::string(reinterpret_cast<char const*>(text),
                                                       static_cast<std::size_t>(length))),
                     serialFilter)) {
            accepted = candidate;
        } else {
            libUsb->close(candidate);
        }
    }
    libUsb->free_device_list(list, 1);
    return accepted;
}

void Kq4uUsbController::closeDevice() {
    if (deviceHandle != nullptr) {
        libUsb->close(deviceHandle);
        deviceHandle = nullptr;
    }
}

void Kq4uUsbController::claimInterface() {
    int result = libUsb->claim_interface(deviceHandle, INTERFACE_NUMBER);
    if (result != 0) {
        closeDevice();
        if (result == ERROR_ACCESS) {
            throw usb::exception::NoDeviceAccess(NO_ACCESS_MESSAGE);
        }
        throw usb::exception::CommunicationFailed("libusb claim interface failed, error: " + errorText(result));
    }
    result = libUsb->set_interface_alt_setting(deviceHandle, INTERFACE_NUMBER, ALTERNATE_SETTING);
    if (result != 0) {
        std::string const text = errorText(result);
        libUsb->release_interface(deviceHandle, INTERFACE_NUMBER);
        closeDevice();
        throw usb::exception::CommunicationFailed("libusb change to alternate setting 1 failed, error: " + text);
    }
}

void Kq4uUsbController::reconnect() {
    if (deviceHandle != nullptr) {
        libUsb->release_interface(deviceHandle, INTERFACE_NUMBER);
        closeDevice();
    }
    deviceHandle = openDevice(serial);
    if (deviceHandle == nullptr) {
        throw usb::exception::DeviceNotFound(deviceNotFoundMessage(serial));
    }
    claimInterface();
    // No retry here: a time-out of this package must not reconnect again.
    std::vector<unsigned char> package = buildOutPackage(PackageKind::Reconnect, flags, {});
    int transferred = 0;
    int const result =
        transferOut(package.data(), static_cast<int>(package.size()), OUT_TIMEOUT_MS, transferred);
    if (result == ERROR_TIMEOUT) {
        throw usb::exception::Timeout("libusb bulk transfer (OUT endpoint) timeout");
    }
    if (result == ERROR_NO_DEVICE) {
        throw usb::exception::DeviceDisconnected("Device disconnected");
    }
    if (result != 0) {
        throw usb::exception::CommunicationFailed("libusb bulk transfer (OUT endpoint) error: " + errorText(result));
    }
    if (transferred < static_cast<int>(package.size())) {
        throw usb::exception::CommunicationFailed("Can't write the full data length to device");
    }
    readFullBufferFromAdapter();
}

int Kq4uUsbController::transferOut(unsigned char* data, int length, unsigned int timeoutMs, int& transferred) {
    transferred = 0;
    return libUsb->interrupt_transfer(&handle(), OUT_ENDPOINT, data, length, &transferred, timeoutMs);
}

void Kq4uUsbController::writeToAdapter(unsigned char* data, int length, unsigned int timeoutMs) {
    if (length > static_cast<int>(MAX_OUT_PACKAGE_SIZE)) {
        throw usb::exception::CommunicationFailed(
            "writeToAdapter error: data size bigger then endpoint (OUT) capacity");
    }
    int transferred = 0;
    int result = transferOut(data, length, timeoutMs, transferred);
    if (result == ERROR_TIMEOUT) {
        reconnect();
        result = transferOut(data, length, timeoutMs, transferred);
        // A repeat that fails in any way, a short one included, ends as the time-out.
        if (result != 0 || transferred < length) {
            throw usb::exception::Timeout("libusb bulk transfer (OUT endpoint) timeout");
        }
    }
    if (result == ERROR_NO_DEVICE) {
        throw usb::exception::DeviceDisconnected("Device disconnected");
    }
    if (result != 0) {
        throw usb::exception::CommunicationFailed("libusb bulk transfer (OUT endpoint) error: " + errorText(result));
    }
    if (transferred < length) {
        throw usb::exception::CommunicationFailed("Can't write the full data length to device");
    }
}

void Kq4uUsbController::sendPackage(PackageKind kind, std::vector<RegisterPair> const& pairs) {
    std::vector<unsigned char> package = buildOutPackage(kind, flags, pairs);
    writeToAdapter(package.data(), static_cast<int>(package.size()), OUT_TIMEOUT_MS);
}

void Kq4uUsbController::reset() {
    sendPackage(PackageKind::FirstReset, {});
    platform::sleepMilliseconds(RESET_PAUSE_MS);
    sendPackage(PackageKind::SecondReset, {});
    clearInputBuffer();
}

void Kq4uUsbController::clearInputBuffer() {
    unsigned char scratch[CLEAR_TRANSFER_SIZE];
    for (;;) {
        int transferred = 0;
        int const result =
            libUsb->interrupt_transfer(&handle(), IN_ENDPOINT, scratch, CLEAR_TRANSFER_SIZE, &transferred,
                                       CLEAR_TIMEOUT_MS);
        // An empty success means nothing is left either.
        if (result != 0 || transferred == 0) {
            return;
        }
    }
}

std::size_t Kq4uUsbController::readPackagesFromAdapter(unsigned int timeoutMs) {
    return readPackagesFromAdapter(timeoutMs, static_cast<unsigned int>(RECEIVE_BUFFER_SIZE));
}

std::size_t Kq4uUsbController::readPackagesFromAdapter(unsigned int timeoutMs, unsigned int maxLength) {
    std::size_t consumed = 0;
    for (;;) {
        int const ask = static_cast<int>(std::min<std::size_t>(receiver.freeSize(), maxLength));
        int transferred = 0;
        int const result =
            libUsb->interrupt_transfer(&handle(), IN_ENDPOINT, receiver.freeSpace(), ask, &transferred, timeoutMs);
        if (result == ERROR_TIMEOUT) {
            throw usb::exception::Timeout("libusb transfer timeout");
        }
        if (result != 0 && result != ERROR_OVERFLOW) {
            throw usb::exception::CommunicationFailed("libusb transfer error: " + errorText(result));
        }
        consumed += receiver.append(static_cast<std::size_t>(std::max(transferred, 0)));
        if (result != ERROR_OVERFLOW) {
            return consumed;
        }
    }
}

void Kq4uUsbController::readFullBufferFromAdapter() {
    std::vector<unsigned char> block(DRAIN_TRANSFER_SIZE, 0);
    for (;;) {
        int transferred = 0;
        int const result = libUsb->interrupt_transfer(&handle(), IN_ENDPOINT, block.data(), DRAIN_TRANSFER_SIZE,
                                                      &transferred, DRAIN_TIMEOUT_MS);
        // A transfer that brings nothing ends the drain, also one that reports an
        // overflow: an adapter that keeps answering so would hold it forever.
        if (result == ERROR_TIMEOUT || ((result == 0 || result == ERROR_OVERFLOW) && transferred <= 0)) {
            return;
        }
        if (result != 0 && result != ERROR_OVERFLOW) {
            throw usb::exception::CommunicationFailed("libusb transfer error: " + errorText(result));
        }
        receiver.processReadBuffer(block.data(), static_cast<std::size_t>(std::max(transferred, 0)));
        if (result != ERROR_OVERFLOW) {
            return;
        }
    }
}

Kq4uUsbController::RegisterMap Kq4uUsbController::readPackageFromAdapter(BissControlMode mode, unsigned int pairs) {
    RegisterMap result;
    bool received = false;
    auto const handler = std::make_shared<PackageHandler const>(
        [&result, &received, mode, pairs](unsigned char const* d, unsigned int m) -> std::int32_t {
            if (modeNibble(d) != static_cast<unsigned char>(mode) || d[0] + 1u != 2u * pairs) {
                return 0;
            }
            // One wait takes one package; a later one stays buffered for the next wait.
            if (received) {
                return -1;
            }
            PackageLayout const layout = layoutOf(d);
            if (m < layout.size) {
                return -1;
            }
            if (!hasEndMarkerAt(d, m, layout.endMarkerOffset)) {
                throw biss::exception::CommunicationFailed("adapter communication error: frame end incorrect");
            }
            decodePackage(d, layout, result);
            received = true;
            return static_cast<std::int32_t>(layout.size);
        });

    // The handler refers to this call's locals: it leaves the list on every way out.
    struct Installed {
        PackageHandlerList& list;
        ~Installed() { list.clear(); }
    } const installed{receiver.handlers()};
    installed.list.clear();
    installed.list.push_back(handler);

    // A package left buffered by the previous wait is taken first.
    receiver.append(0);
    std::uint64_t const start = platform::clockMilliseconds();
    while (!received) {
        if (platform::clockMilliseconds() - start > PACKAGE_WAIT_MS) {
            throw biss::exception::Timeout();
        }
        readPackagesFromAdapter(PACKAGE_WAIT_MS);
    }
    return result;
}

Kq4uUsbController::RegisterMap Kq4uUsbController::commandMode1Read(std::vector<unsigned char> const& addresses) {
    std::vector<RegisterPair> pairs;
    pairs.reserve(addresses.size());
    for (unsigned char const address : addresses) {
        if (address != STATUS_REGISTER) {
            pairs.emplace_back(address, 0);
        }
    }
    sendPackage(PackageKind::ReadRequest, pairs);
    auto const expected = static_cast<unsigned int>(pairs.size() + 1);
    for (int attempt = 0; attempt < READ_REPLY_ATTEMPTS; ++attempt) {
        RegisterMap reply = readPackageFromAdapter(BissControlMode::Read, expected);
        if (reply.contains(addresses.at(0))) {
            return reply;
        }
        // A stale reply to an earlier request.
    }
    throw biss::exception::CommunicationFailed("adapter communication error: Requested package lost.");
}

Kq4uUsbController::RegisterMap Kq4uUsbController::commandMode2Write(RegisterMap const& registers) {
    sendPackage(PackageKind::WriteRequest, pairsOf(registers));
    return readPackageFromAdapter(BissControlMode::Write, static_cast<unsigned int>(registers.size() + 1));
}

Kq4uUsbController::RegisterMap Kq4uUsbController::readKq4Registers(std::vector<unsigned char> const& addresses) {
    if (addresses.size() <= MAX_REGISTERS_PER_PACKAGE) {
        return commandMode1Read(addresses);
    }
    RegisterMap merged;
    for (std::size_t first = 0; first < addresses.size(); first += MAX_REGISTERS_PER_PACKAGE) {
        auto const last = std::min(addresses.size(), first + MAX_REGISTERS_PER_PACKAGE);
        RegisterMap const reply = commandMode1Read(
            std::vector<unsigned char>(addresses.begin() + static_cast<long>(first),
                                       addresses.begin() + static_cast<long>(last)));
        merged.registers.insert(reply.begin(), reply.end());
    }
    return merged;
}

Kq4uUsbController::RegisterMap Kq4uUsbController::writeKq4Registers(RegisterMap const& registers) {
    if (registers.size() <= MAX_REGISTERS_PER_PACKAGE) {
        return commandMode2Write(registers);
    }
    RegisterMap merged;
    RegisterMap chunk;
    for (auto const& [address, value] : registers) {
        chunk.registers.emplace_hint(chunk.registers.end(), address, value);
        if (chunk.size() == MAX_REGISTERS_PER_PACKAGE) {
            RegisterMap const reply = commandMode2Write(chunk);
            merged.registers.insert(reply.begin(), reply.end());
            chunk.registers.clear();
        }
    }
    if (!chunk.empty()) {
        RegisterMap const reply = commandMode2Write(chunk);
        merged.registers.insert(reply.begin(), reply.end());
    }
    return merged;
}

void Kq4uUsbController::handleLibUsbReturnCode(int result) {
    if (result == 0 || result == ERROR_OVERFLOW) {
        return;
    }
    if (result == ERROR_TIMEOUT) {
        throw usb::exception::Timeout("libusb transfer timeout");
    }
    throw usb::exception::CommunicationFailed("libusb transfer error: " + errorText(result));
}

std::vector<Kq4uUsbController::RegisterMap> Kq4uUsbController::readMultiCycleKq4Registers(
    std::vector<unsigned char> const& addresses, unsigned int frames, double framePeriod, std::uint32_t timeout) {
    MultiCycleRequest const request = planMultiCycleRequest(addresses);
    std::vector<RegisterPair> pairs;
    pairs.reserve(request.requestAddresses.size());
    for (unsigned char const address : request.requestAddresses) {
        pairs.emplace_back(address, 0);
    }
    sendPackage(PackageKind::MultiCycleRequest, pairs);

    MultiCycleTransfers const plan = planMultiCycleTransfers(request.replySize, frames, framePeriod, timeout);
    std::vector<unsigned char> block(plan.blockSize, 0);
    // Short transfers are gathered behind each other until the burst is in.
    std::size_t received = 0;
    for (int transfer = 0; transfer < MULTI_CYCLE_TRANSFERS && received + MULTI_CYCLE_BLOCK < plan.blockSize;
         ++transfer) {
        int transferred = 0;
        int const result = libUsb->interrupt_transfer(&handle(), IN_ENDPOINT, block.data() + received,
                                                      static_cast<int>(plan.blockSize - received), &transferred,
                                                      plan.transferTimeoutMs);
        handleLibUsbReturnCode(result);
        received += static_cast<std::size_t>(std::clamp(transferred, 0, static_cast<int>(plan.blockSize - received)));
    }

    std::vector<RegisterMap> maps = parseMultiCycleBlock(block.data(), received, request.replyPairs, frames);
    if (maps.size() < frames) {
        throw biss::exception::CommunicationFailed("adapter communication error");
    }
    return maps;
}

void Kq4uUsbController::enableTtl(bool on) { flags.ttlEnabled = on; }

bool Kq4uUsbController::isTtlEnabled() { return flags.ttlEnabled; }

std::string Kq4uUsbController::getSerial() const { return serial; }

}  // namespace biss::master::controller
