#pragma once
// The KQ3 chip's SPI frame protocol over the KQ3U adapter's MPSSE engine. Every
// operation sends all its frames in one batch, one frame per run of consecutive
// registers.

#include "biss/master/RegisterCommunication.h"

#include <memory>
#include <vector>

namespace usb {
class FtdiMPSSE;
class FtdiMPSSEPin;
class FtdiMPSSESpiMode;
class FtdiMPSSESpiModeSlave;
}  // namespace usb

namespace spi {
template <typename Word, unsigned int Bits, bool MsbFirst>
class Slave;
}  // namespace spi

namespace biss::master {

class FtdiMpsseKq3RegisterCommunication : public RegisterCommunication<Kq3Registers> {
public:
    // Sets pins 4 (high) and 9 (low), builds the SPI master with the chip select
    // on pin 3 (active low), mode 0, 6 MHz. The engine is borrowed.
    explicit FtdiMpsseKq3RegisterCommunication(usb::FtdiMPSSE& engine);
    FtdiMpsseKq3RegisterCommunication(const FtdiMpsseKq3RegisterCommunication&) = delete;
    FtdiMpsseKq3RegisterCommunication& operator=(const FtdiMpsseKq3RegisterCommunication&) = delete;

    void init() override;
    void writeRegisters(const Kq3Registers& registers) override;
    Kq3Registers readRegisters(const std::vector<unsigned char>& addresses) override;
    std::vector<Kq3Registers> readMultiCycleRegisters(const std::vector<unsigned char>& addresses,
                                                      uint32_t count) override;
    void writeRegistersSequence(const std::vector<Kq3Registers>& sequence) override;
    void writeRegistersSequence(const std::vector<Kq3Registers>& sequence, double period) override;
    ~FtdiMpsseKq3RegisterCommunication() override;

    // Timed batches, all in one SPI stream. The address arrays must be strictly
    // ascending and hold at least one address; `values` holds cycles x count bytes,
    // cycle by cycle. After each cycle's writes come `pause` seconds of idle clocks.
    unsigned int writeRegistersSequence(const unsigned char* addresses, const unsigned char* values,
                                        unsigned int count, unsigned int cycles, double pause);
    // Per cycle: the writes, the pause, then the reads; readValues receives
    // cycles x readCount bytes.
    unsigned int writeAndReadRegistersSequence(const unsigned char* writeAddresses, const unsigned char* writeValues,
                                               unsigned int writeCount, const unsigned char* readAddresses,
                                               unsigned char* readValues, unsigned int readCount,
                                               unsigned int cycles, double pause);
    // One cycle: the map's writes, the pause, then the reads.
    Kq3Registers writeAndReadRegisters(const Kq3Registers& registers, const std::vector<unsigned char>& addresses,
                                       double pause);
    // The same with the reads in two groups, each sorted: `first`, then those of `then`
    // not in `first`, so that what `first` shows holds for what `then` reads.
    Kq3Registers writeAndReadRegisters(const Kq3Registers& registers, const std::vector<unsigned char>& first,
                                       const std::vector<unsigned char>& then, double pause);

    static std::vector<unsigned char> generateWriteDataTransferRequest(unsigned char start,
                                                                       const std::vector<unsigned char>& values);
    static std::vector<unsigned char> generateReadDataTransferRequest(unsigned char start, unsigned int n);
    // Frame length n + 2; a null buffer only measures, a short one throws std::overflow_error.
    static unsigned int generateWriteDataTransferRequest(unsigned char* buffer, unsigned int size,
                                                         unsigned char start, const unsigned char* values,
                                                         unsigned int n);
    static unsigned int generateReadDataTransferRequest(unsigned char* buffer, unsigned int size,
                                                        unsigned char start, unsigned int n);

    // Single frames, one SPI transfer each.
    void comWriteInstruction(unsigned char instruction);
    void comWriteData(unsigned char start, const std::vector<unsigned char>& values);
    std::vector<unsigned char> comReadData(unsigned char start, unsigned int n);
    unsigned char comReadStatus();

    // How long readMultiCycleRegisters waits for one data cycle before it gives up.
    static constexpr uint32_t kDataCycleTimeoutMs = 1000;

    // The chip's SPI slave, whose clock the link's transfers use.
    usb::FtdiMPSSESpiModeSlave& mpsseSlave();

private:

    usb::FtdiMPSSE& engine_;
    std::unique_ptr<usb::FtdiMPSSESpiMode> spiMaster_;
    std::unique_ptr<usb::FtdiMPSSEPin> chipSelect_;  // declared after the master: deleted first
    spi::Slave<unsigned char, 8u, true>* slave_ = nullptr;  // owned by the master
};

}  // namespace biss::master
