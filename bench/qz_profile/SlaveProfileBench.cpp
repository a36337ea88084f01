// Reading a slave profile file of 1000 devices for one slave, as detection does once per slave
// position: the file opened and read whole, then walked line by line. The slave's device is
// the last one, so every device before it is examined and skipped.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "qz/src/SlaveProfileFile.h"

namespace {

constexpr int kDevices = 1000;

std::string hex(uint64_t value, int digits) {
    static const char* d = "0123456789ABCDEF";
    std::string text(static_cast<size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) {
        text[static_cast<size_t>(i)] = d[value & 15];
    }
    return text;
}

std::string profileLayoutFile() {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BiSS-Identifier version=\"1.0\">\n  <Profile>\n";
    for (int i = 0; i < kDevices; ++i) {
        text += "    <Device>   <!-- device " + std::to_string(i) + " -->\n";
        text += "      <Id>0x" + hex(0x1000u + static_cast<uint32_t>(i), 4) + "</Id>\n";
        text += "      <Label>Sensor " + std::to_string(i) + "</Label>\n";
        text += "      <SCDS>\n        <Length>24</Length>\n        <CrcPoly>0x43</CrcPoly>\n";
        text += "        <Label Pos=\"0\" Unit=\"deg\">ST(23:8)</Label>\n        <Label Pos=\"1\">ERR(1:1)</Label>\n";
        text += "      </SCDS>\n    </Device>\n";
    }
    return text + "  </Profile>\n</BiSS-Identifier>\n";
}

std::string deviceLayoutFile() {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BiSS-Identifier version=\"1.0\">\n";
    text += "  <Manufacturer Id=\"5A51\">\n    <Label>Test Maker</Label>\n";
    for (int i = 0; i < kDevices; ++i) {
        text += "    <Device>\n      <Id>0x" + hex(0x51A0C3000000u + static_cast<uint64_t>(i), 12) + "</Id>\n";
        text += "      <Label>Sensor " + std::to_string(i) + "</Label>\n";
        text += "      <Sens Pos=\"0\">\n        <Length>26</Length>\n        <CrcPoly>0x43</CrcPoly>\n";
        text += "        <Label Pos=\"0\">POS(25:2)</Label>\n      </Sens>\n";
        text += "      <Reg>\n        <IdUsed>1</IdUsed>\n      </Reg>\n    </Device>\n";
    }
    return text + "  </Manufacturer>\n</BiSS-Identifier>\n";
}

std::string writeTemp(const std::string& name, const std::string& text) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("qz-bench-" + std::to_string(::getpid()) + "-" + name))
                                 .string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

void readFile(benchmark::State& state, const std::string& name, const std::string& text, const uint8_t (&ids)[8]) {
    const std::string path = writeTemp(name, text);
    BissConfigClass config;
    SlaveTextTables texts;
    ScdContentXmlLists lists;
    SlaveProfileReader reader(config, texts, lists);
    bool found = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(eReadSlaveProfile(path.c_str(), reader, 0, ids, found));
    }
    std::filesystem::remove(path);
    if (!found) {
        state.SkipWithError("the last device was not found");
    }
    state.counters["lines"] = static_cast<double>(std::count(text.begin(), text.end(), '\n'));
}

void BM_ProfileLayout1000Devices(benchmark::State& state) {
    const uint8_t ids[8] = {0x13, 0xE7};  // 0x1000 + 999
    readFile(state, "slaves_profile.xml", profileLayoutFile(), ids);
}
BENCHMARK(BM_ProfileLayout1000Devices)->Unit(benchmark::kMillisecond);

void BM_DeviceLayout1000Devices(benchmark::State& state) {
    const uint8_t ids[8] = {0x51, 0xA0, 0xC3, 0x00, 0x03, 0xE7, 0x5A, 0x51};
    readFile(state, "slaves_idbiss.xml", deviceLayoutFile(), ids);
}
BENCHMARK(BM_DeviceLayout1000Devices)->Unit(benchmark::kMillisecond);

}  // namespace
