// File-format costs: a device-id lookup in a profile file of 200 devices, and a 2 KiB register
// image as Intel HEX both ways.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

#include "files/IntelHex.h"
#include "files/SlaveProfile.h"

namespace {

constexpr int kDevices = 200;

std::string twoHundredDeviceProfile() {
    std::string text = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BiSS-Identifier>\n";
    text += "  <Manufacturer Id=\"0x0042\">\n    <Label>Other maker</Label>\n  </Manufacturer>\n";
    text += "  <Manufacturer Id=\"0x0123\">\n    <Label>Maker</Label>\n";
    for (int i = 0; i < kDevices; ++i) {
        text += "    <Device>\n      <Id Range=\"47:16\">" + std::to_string(i) + "</Id>\n";
        text += "      <Label Pos=\"0\">Device " + std::to_string(i) + "</Label>\n";
        text += "      <Label Pos=\"2\" source=\"append_id\">Rev </Label>\n";
        text += "      <SCDS>\n        <Length>24</Length>\n        <Length type=\"incremental\">8</Length>\n";
        text += "        <CrcPoly>0x43</CrcPoly>\n        <Label Pos=\"0\" type=\"MT\">MT(23:0)</Label>\n";
        text += "        <Label Pos=\"1\">ST</Label>\n      </SCDS>\n    </Device>\n";
    }
    return text + "  </Manufacturer>\n</BiSS-Identifier>\n";
}

// The last device of the file: the whole file is read and every device tried.
void BM_ProfileDeviceIdLookup(benchmark::State& state) {
    char path[] = "/tmp/qzx-bench-profile-XXXXXX";
    const int fd = ::mkstemp(path);
    const std::unique_ptr<FILE, int (*)(FILE*)> file(::fdopen(fd, "w+b"), &std::fclose);
    const std::string text = twoHundredDeviceProfile();
    std::fwrite(text.data(), 1, text.size(), file.get());
    std::fflush(file.get());
    ::unlink(path);
    const uint64_t deviceId = uint64_t{kDevices - 1} << 16 | 0x0007;
    for (auto _ : state) {
        benchmark::DoNotOptimize(biss::SlaveProfile::loadFromFileByDeviceId(file.get(), 0x0123, deviceId));
    }
    state.counters["file_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ProfileDeviceIdLookup)->Unit(benchmark::kMicrosecond);

fileFormat::intelHex::DataBlocks registerImage() {
    std::vector<uint8_t> bytes(2048);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7);
    }
    return {{0, bytes}};
}

void BM_IntelHexBuildAndPrint2KiB(benchmark::State& state) {
    const auto blocks = registerImage();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            to_string(fileFormat::IntelHex(blocks, fileFormat::intelHex::IntelHexVariant::I32HEX, 16)));
    }
}
BENCHMARK(BM_IntelHexBuildAndPrint2KiB)->Unit(benchmark::kMicrosecond);

void BM_IntelHexReadAndBlocks2KiB(benchmark::State& state) {
    const std::string text =
        to_string(fileFormat::IntelHex(registerImage(), fileFormat::intelHex::IntelHexVariant::I32HEX, 16));
    for (auto _ : state) {
        std::istringstream in(text);
        fileFormat::IntelHex image;
        in >> image;
        benchmark::DoNotOptimize(image.getData());
    }
}
BENCHMARK(BM_IntelHexReadAndBlocks2KiB)->Unit(benchmark::kMicrosecond);

}  // namespace
