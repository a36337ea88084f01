// Auto detection of 8 slaves through the FTDI emulator and the KQ3 chip model as a master of
// 8 slaves: the slave register reads per slave (8 identification bytes in the device layout,
// 2 in the profile layout; the first read of a run that fails in mode 0 is repeated in mode 1,
// and the rest of the run stays there) and the opens of the profile file per slave, counted by inotify (an open and its
// close alternate, so that no two events in a row are the same and merged).

#include <benchmark/benchmark.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "qz/src/BissClass.h"
#include "tests/qz/src/Kq3UsbRig.h"
#include "tests/qz/src/SlaveIdentifiers.h"

namespace {

constexpr unsigned kSlaves = 8;
constexpr uint8_t kEightSlaveVersion = 82;

enum class Layout { Device, Profile };

std::string writeProfileFile(Layout layout) {
    const char* name = layout == Layout::Device ? "bench_detect_idbiss.xml" : "bench_detect_profile.xml";
    const std::string path = (std::filesystem::temp_directory_path() /
                              (std::to_string(::getpid()) + "_" + name)).string();
    std::ofstream out(path);
    out << "<?xml version=\"1.0\"?>\n<BiSS-Identifier>\n";
    out << (layout == Layout::Device ? "<Manufacturer Id=\"5A51\">\n<Label>Test Maker</Label>\n" : "<Profile>\n");
    for (unsigned d = 1; d <= kSlaves; ++d) {
        char id[16];
        std::snprintf(id, sizeof id, layout == Layout::Device ? "%012X" : "%04X", d);
        out << "<Device>\n<Id>0x" << id << "</Id>\n<Label>Device " << d << "</Label>\n<SCDS>\n"
            << "<Length>26</Length>\n<CrcPoly>0x43</CrcPoly>\n<Label Pos=\"0\">POS(25:2)</Label>\n</SCDS>\n"
            << "</Device>\n";
    }
    out << (layout == Layout::Device ? "</Manufacturer>\n" : "</Profile>\n") << "</BiSS-Identifier>\n";
    return path;
}

// Opens of the file since the watch was set.
class OpenCounter {
public:
    explicit OpenCounter(const std::string& path)
        : fd_(inotify_init1(IN_NONBLOCK)), watch_(inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_CLOSE_NOWRITE)) {}
    ~OpenCounter() { ::close(fd_); }
    OpenCounter(const OpenCounter&) = delete;
    OpenCounter& operator=(const OpenCounter&) = delete;
    bool ok() const { return fd_ >= 0 && watch_ >= 0; }
    uint32_t take() {
        uint32_t opens = 0;
        alignas(inotify_event) std::array<char, 4096> buffer{};
        for (ssize_t n; (n = ::read(fd_, buffer.data(), buffer.size())) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                opens += (e->mask & IN_OPEN) != 0 ? 1 : 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return opens;
    }

private:
    int fd_;
    int watch_;
};

void detect(benchmark::State& state, Layout layout, bool modeSwitch) {
    qztest::Kq3UsbRig rig(kSlaves);
    rig.chip.setIdentification(kEightSlaveVersion, 0);
    rig.chip.setSlaveTimeout(2e-6);
    for (unsigned s = 0; s < kSlaves; ++s) {
        qztest::setSlaveIdentifiers(rig.chain->slave(s), static_cast<uint8_t>(s + 1));
    }
    const std::string path = writeProfileFile(layout);
    OpenCounter opens(path);
    double failures = 0;
    for (auto _ : state) {
        // A master of its own each run: a detected configuration of 8 channels would be
        // written again by the next run and lengthen its frames.
        state.PauseTiming();
        auto master = std::make_unique<BissClass>();
        if (master->eSetInterface(4, "") != eBISS_OK) {
            state.SkipWithError("selection failed");
            break;
        }
        if (modeSwitch) {
            // Channels of 8 slaves configured: the mode-0 set-up clears those up to 0xCB only,
            // the frames outlast the adapter's polls and the first read goes on in mode 1.
            for (uint32_t s = 0; s < kSlaves; ++s) {
                master->config().eSetSlaveValue(s, 0, 32, 0);
                master->config().eSetSlaveValue(s, 1, 0x43, 0);
            }
            master->vSetSlaveCount(kSlaves);
        }
        state.ResumeTiming();
        for (unsigned s = 0; s < kSlaves; ++s) {
            rig.chain->slave(s).clearAccessLog();
        }
        opens.take();
        rig.chip.resetCounters();
        uint32_t count = 0;
        const BISS_ErrorEnum result = master->eAutoDetection(path.c_str(), &count);
        failures += result != eBISS_OK || count != kSlaves ? 1 : 0;
        // The figures of the last run.
        double reads = 0;
        for (unsigned s = 0; s < kSlaves; ++s) {
            reads += static_cast<double>(rig.chain->slave(s).accessLog().size());
        }
        state.counters["slave reads/slave"] = reads / kSlaves;
        state.counters["slave 0 reads"] = static_cast<double>(rig.chain->slave(0).accessLog().size());
        state.counters["mode 1 reads"] = rig.chip.counters().engineCommands;
        state.counters["single frames"] = rig.chip.counters().singleFrames;
        state.counters["file opens/slave"] = static_cast<double>(opens.take()) / kSlaves;
        ftemu_clear_records();
        rig.chip.clearFrameLog();
    }
    std::filesystem::remove(path);
    if (!opens.ok()) {
        state.SkipWithError("no inotify watch");
    }
    state.counters["failed runs"] = failures;
}

void BM_AutoDetection8SlavesDeviceLayout(benchmark::State& state) { detect(state, Layout::Device, false); }
BENCHMARK(BM_AutoDetection8SlavesDeviceLayout)->Unit(benchmark::kMillisecond);

void BM_AutoDetection8SlavesProfileLayout(benchmark::State& state) { detect(state, Layout::Profile, false); }
BENCHMARK(BM_AutoDetection8SlavesProfileLayout)->Unit(benchmark::kMillisecond);

// The first read fails in mode 0: the run goes on in mode 1.
void BM_AutoDetection8SlavesDeviceLayoutModeSwitch(benchmark::State& state) {
    detect(state, Layout::Device, true);
}
BENCHMARK(BM_AutoDetection8SlavesDeviceLayoutModeSwitch)->Unit(benchmark::kMillisecond);

}  // namespace
