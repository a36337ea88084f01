// Reads positions and the first EDS bytes of one BiSS-C sensor through a KQ3U, KQ4U or
// KQ5U adapter, through the same driver stack the connection layer builds.
//
//   read_positions [--adapter KQ3U|KQ4U|KQ5U] [--count N] [--eds-bytes N] [--serial TEXT]
//
// The sensor is the common layout: a 24-bit position followed by the active-low error
// (nE) and warning (nW) bits, protected by CRC-6 0x43 sent inverted.

#include <charconv>
#include <cstdint>
#include <exception>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "biss/Master.h"
#include "examples/AdapterStack.h"
#include "foundation/CommunicationInterfaceException.h"
#include "foundation/HexString.h"

namespace {

constexpr unsigned int kPositionBits = 24;
constexpr unsigned int kStatusBits = 2;  // nE, nW
constexpr unsigned int kCrcPolynomial = 0x43;
constexpr unsigned short kCrcPostXor = 0x3F;
constexpr unsigned char kSlaveId = 0;

// BiSS slave register layout: 0x00..0x3F the bank chosen by 0x40, and 0x41 right after
// it names the bank the EDS starts in.
constexpr unsigned char kBankSelectRegister = 0x40;
constexpr unsigned int kBankSize = 64;

struct Options {
    example::Adapter adapter = example::Adapter::kq3u;
    unsigned int count = 10;
    unsigned int edsBytes = 16;
    std::string serial;
    bool help = false;
};

constexpr const char* kUsage =
    "usage: read_positions [--adapter KQ3U|KQ4U|KQ5U] [--count N] [--eds-bytes N] [--serial TEXT]\n"
    "  --adapter    adapter the sensor hangs on (default KQ3U)\n"
    "  --count      positions to read, 1 to 1000000 (default 10)\n"
    "  --eds-bytes  EDS bytes to print, 0 to 64 (default 16)\n"
    "  --serial     KQ4U/KQ5U only: end of the adapter's serial number (default: the first found)\n";

std::optional<unsigned int> parseNumber(std::string_view text, unsigned int low, unsigned int high) {
    unsigned int value = 0;
    const char* const end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || last != end || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// Nothing for bad arguments, after saying why.
std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (name == "--help" || name == "-h") {
            options.help = true;
            return options;
        }
        if (i + 1 >= argc) {
            std::cerr << "read_positions: " << name << " needs a value\n" << kUsage;
            return std::nullopt;
        }
        const std::string_view value = argv[++i];
        std::optional<unsigned int> number;
        if (name == "--adapter") {
            const auto adapter = example::adapterFromName(value);
            if (!adapter) {
                std::cerr << "read_positions: unknown adapter " << value << "\n" << kUsage;
                return std::nullopt;
            }
            options.adapter = *adapter;
            continue;
        }
        if (name == "--serial") {
            options.serial = std::string(value);
            continue;
        }
        if (name == "--count" && (number = parseNumber(value, 1, 1000000))) {
            options.count = *number;
            continue;
        }
        if (name == "--eds-bytes" && (number = parseNumber(value, 0, kBankSize))) {
            options.edsBytes = *number;
            continue;
        }
        std::cerr << "read_positions: bad option " << name << " " << value << "\n" << kUsage;
        return std::nullopt;
    }
    return options;
}

biss::DataChannel sensorChannel() {
    biss::DataChannel channel;
    channel.setDataLength(kPositionBits + kStatusBits)
        .setCrcPolynomial(kCrcPolynomial)
        .setCrcStartValue(0)
        .setCrcPostXor(kCrcPostXor);
    return channel;
}

void printFrame(unsigned int number, const biss::SingleCycleDataFrame& frame) {
    if (frame.dataChannels.empty()) {
        throw std::runtime_error("frame without data channel");
    }
    const biss::SingleCycleDataFrame::DataChannel& channel = frame.dataChannels.front();
    const auto data = channel.data.get<uint64_t>(0);
    const uint64_t position = data >> kStatusBits;
    std::cout << "frame " << number << ": position " << position << " ("
              << qarn::to_hex_string(position, 6, qarn::HexUpperDigits<char>, "0x") << ")"
              << ", nE " << ((data >> 1) & 1u) << ", nW " << (data & 1u) << ", CRC "
              << qarn::to_hex_string(channel.crc, 2, qarn::HexUpperDigits<char>, "0x")
              << (channel.crcOk ? " ok" : " BAD") << ", master error bit " << (channel.error ? 1 : 0) << "\n";
}

// Selects the EDS start bank for the read and then puts the slave's bank selection back.
void printEds(biss::Master& master, unsigned int count) {
    if (count == 0) {
        return;
    }
    const std::vector<unsigned char> fixed = master.readSlaveRegisters(kSlaveId, kBankSelectRegister, 2);
    if (fixed.size() != 2) {
        throw std::runtime_error("bank registers of the slave not read");
    }
    const unsigned char selectedBank = fixed[0];
    const unsigned char edsBank = fixed[1];
    if (edsBank != selectedBank) {
        master.writeSlaveRegisters(kSlaveId, kBankSelectRegister, {edsBank});
    }
    const std::vector<unsigned char> eds =
        master.readSlaveRegisters(kSlaveId, 0x00, static_cast<unsigned char>(count));
    if (edsBank != selectedBank) {
        master.writeSlaveRegisters(kSlaveId, kBankSelectRegister, {selectedBank});
    }
    std::cout << "EDS (bank " << static_cast<unsigned int>(edsBank) << ", " << eds.size() << " bytes):";
    for (const unsigned char byte : eds) {
        std::cout << " " << qarn::to_hex_string(byte, 2);
    }
    std::cout << "\n";
}

void run(const Options& options) {
    example::AdapterStack stack(options.adapter, options.serial);
    biss::Master& master = stack.master();
    master.addDataChannel(sensorChannel());
    master.initPhysicalDataChannel();
    master.initCommunication();

    std::cout << example::adapterName(options.adapter) << ": one slave, " << kPositionBits
              << "-bit position with nE and nW (active low), CRC-6 0x43 sent inverted\n";
    for (unsigned int i = 1; i <= options.count; ++i) {
        printFrame(i, master.readSingleCycleDataFrame());
    }
    printEds(master, options.edsBytes);
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parseOptions(argc, argv);
    if (!options) {
        return 2;
    }
    if (options->help) {
        std::cout << kUsage;
        return 0;
    }
    try {
        run(*options);
    } catch (const std::exception& e) {
        // Some failures carry only their class, e.g. a master's time-out.
        const std::string_view message = *e.what() != '\0' ? std::string_view(e.what())
                                         : dynamic_cast<const biss::exception::Timeout*>(&e) != nullptr
                                             ? "time-out"
                                             : "failure without a message";
        std::cout.flush();
        std::cerr << "read_positions: " << example::adapterName(options->adapter) << ": " << message << "\n";
        return 1;
    }
    return 0;
}
