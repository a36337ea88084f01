// Reading a slave profile file of 1000 devices for one slave whose device is the last one:
// the file read whole from disk and walked by the reader, as auto detection does per slave.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "qz/src/BissConfigClass.h"
#include "qz/src/SlaveProfileFile.h"
#include "qz/src/SlaveProfileReader.h"
#include "qz/src/SlaveTextTables.h"

namespace {

constexpr int kDevices = 1000;

std::string writeProfileFile() {
    const std::string path = (std::filesystem::temp_directory_path() / "bench_1000_idbiss.xml").string();
    std::ofstream out(path);
    out << "<?xml version=\"1.0\"?>\n<BiSS-Identifier>\n<Manufacturer Id=\"5A51\">\n<Label>Test Maker</Label>\n";
    for (int d = 1; d <= kDevices; ++d) {
        char id[16];
        std::snprintf(id, sizeof id, "%012X", d);
        out << "<Device>\n<Id>0x" << id << "</Id>\n<Label>Device " << d << "</Label>\n<Sens Pos=\"0\">\n"
            << "<Length>26</Length>\n<CrcPoly>0x43</CrcPoly>\n<Label Pos=\"0\">POS(25:2)</Label>\n</Sens>\n"
            << "</Device>\n";
    }
    out << "</Manufacturer>\n</BiSS-Identifier>\n";
    return path;
}

void BM_ProfileFileOf1000DevicesForOneSlave(benchmark::State& state) {
    const std::string path = writeProfileFile();
    // The last device: 0x3E8, manufacturer "ZQ".
    const uint8_t ids[8] = {0, 0, 0, 0, 0x03, 0xE8, 0x5A, 0x51};
    BissConfigClass config;
    SlaveTextTables texts;
    ScdContentXmlLists lists;
    SlaveProfileReader reader(config, texts, lists);
    for (auto _ : state) {
        bool found = false;
        const BISS_ErrorEnum result = eReadSlaveProfile(path.c_str(), reader, 0, ids, found);
        if (result != eBISS_OK || !found) {
            state.SkipWithError("device not found");
            break;
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["devices"] = kDevices;
    std::remove(path.c_str());
}
BENCHMARK(BM_ProfileFileOf1000DevicesForOneSlave)->Unit(benchmark::kMillisecond);

}  // namespace
