#pragma once
// The slave texts of a master object: table 0 (active) and table 1 (detected), each with a
// status text, a manufacturer name and a device name per slave. The detected device name is
// made of numbered parts that nested profile entries fill.

#include <wx/arrstr.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class SlaveTextTables {
public:
    static constexpr uint32_t kSlaves = 8;
    static constexpr uint32_t kKinds = 3;
    static constexpr uint32_t kStatus = 0;
    static constexpr uint32_t kManufacturer = 1;
    static constexpr uint32_t kDevice = 2;
    static constexpr uint32_t kDetectedTable = 1;
    static constexpr uint32_t kActiveTable = 0;

    // Table 1 when table is 1, else table 0; empty for a slave above 7 or a kind above 2.
    std::string strGetSlaveLabel(uint32_t slave, uint32_t kind, uint32_t table) const;
    // Kind 2 of table 1 goes to device name part `part`; every other text is replaced whole.
    void vSetSlaveLabel(uint32_t slave, uint32_t kind, const std::string& text, uint8_t part, uint32_t table);
    // The parts only; the detected device name stays.
    void vClearDeviceLabelParts(uint32_t slave);
    // Texts of a slave that no profile entry identified; bytes 6 and 7 are its manufacturer id.
    void vSetUnknownSlaveTexts(uint32_t slave, bool manufacturerKnown, const uint8_t (&idValues)[8]);

private:
    using Texts = std::array<std::array<std::string, kKinds>, kSlaves>;
    Texts& table(uint32_t which) { return which == kDetectedTable ? detected_ : active_; }
    const Texts& table(uint32_t which) const { return which == kDetectedTable ? detected_ : active_; }

    Texts active_;
    Texts detected_;
    std::array<wxArrayString, kSlaves> deviceParts_;
};

// Caller buffers for slave and content texts carry no length: they are declared with this
// size, and a copy holds at most its size less one characters and the zero.
inline constexpr size_t kSlaveTextBufferSize = 100;
void vCopySlaveText(const std::string& text, char* buffer);
