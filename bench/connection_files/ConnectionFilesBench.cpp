// A full configuration (every slave with labels and contents) saved and loaded, as text and
// through its file; a 2 KiB register image written and read through its file. The file
// versions include replacing the file as a whole (its flush to the disk).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "biss/connection/BISSConnection.h"
#include "biss/connection/BISS_2WQ_interface.h"
#include "files/ConfigXml.h"

namespace {

void configure(biss_2wq::BissHandle& handle) {
    for (uint32_t slave = 0; slave < BISS_FRAME_SLAVE_COUNT; ++slave) {
        handle.SetFrameParam(slave, eBISS_FRAME_TOTAL_LENGTH, 30 + slave);
        handle.SetFrameParam(slave, eBISS_FRAME_CRC_POLYNOMIAL, 0x43);
        handle.SetFrameParam(slave, eBISS_FRAME_CONTENT_COUNT, 8);
        handle.slaveInfoOf(slave).slaveLabel = "Sensor & slave " + std::to_string(slave);
        handle.slaveInfoOf(slave).manufacturerLabel = "Maker";
        for (biss::DataChannelContent& content : handle.dataChannelOf(slave).contents) {
            content.label = "MT <position>";
            content.bitLength = 12;
        }
    }
}

biss_2wq::BissHandle& handleOf(uint32_t handle) {
    return qarn::BISS_Dll::DllCore().handles.getPointer(static_cast<int>(handle))->bissHandle;
}

// A temporary folder for the files of one benchmark, removed afterwards.
struct BenchFolder {
    BenchFolder() {
        char pattern[] = "/tmp/qzx-bench-files-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~BenchFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string file(const char* name) const { return path + "/" + name; }
    std::string path;
};

void BM_ConfigSaveToText(benchmark::State& state) {
    biss_2wq::BissHandle handle;
    configure(handle);
    for (auto _ : state) {
        benchmark::DoNotOptimize(biss_lib::saveConfigToXmlString(handle));
    }
    state.counters["text_bytes"] = static_cast<double>(biss_lib::saveConfigToXmlString(handle).size());
}
BENCHMARK(BM_ConfigSaveToText)->Unit(benchmark::kMicrosecond);

void BM_ConfigLoadFromText(benchmark::State& state) {
    biss_2wq::BissHandle source;
    configure(source);
    const std::string text = biss_lib::saveConfigToXmlString(source);
    biss_2wq::BissHandle handle;
    for (auto _ : state) {
        biss_lib::loadConfigFromXmlString(text, handle);
    }
}
BENCHMARK(BM_ConfigLoadFromText)->Unit(benchmark::kMicrosecond);

void BM_ConfigSaveAndLoadFile(benchmark::State& state) {
    const BenchFolder folder;
    const std::string path = folder.file("config.xml");
    uint32_t handle = 0;
    BISS_Open(&handle);
    configure(handleOf(handle));
    for (auto _ : state) {
        if (BISS_SaveDLLConfig(handle, path.c_str()) != 0 || BISS_LoadDLLConfig(handle, path.c_str()) != 0) {
            state.SkipWithError("file functions failed");
            break;
        }
    }
    BISS_Close(handle);
}
BENCHMARK(BM_ConfigSaveAndLoadFile)->Unit(benchmark::kMicrosecond);

void BM_RegisterFile2KiBSaveAndLoad(benchmark::State& state) {
    const BenchFolder folder;
    const std::string path = folder.file("registers.hex");
    std::vector<uint32_t> words(2048);
    for (size_t i = 0; i < words.size(); ++i) {
        words[i] = static_cast<uint32_t>(i * 7);
    }
    std::vector<uint32_t> back(words.size());
    uint32_t handle = 0;
    BISS_Open(&handle);
    for (auto _ : state) {
        if (BISS_SaveRegister(handle, path.c_str(), 0, 2048, words.data()) != 0 ||
            BISS_LoadRegister(handle, path.c_str(), 0, 2048, back.data()) != 0) {
            state.SkipWithError("register file functions failed");
            break;
        }
    }
    BISS_Close(handle);
}
BENCHMARK(BM_RegisterFile2KiBSaveAndLoad)->Unit(benchmark::kMicrosecond);

// The same load alone: the file stays.
void BM_RegisterFile2KiBLoad(benchmark::State& state) {
    const BenchFolder folder;
    const std::string path = folder.file("registers.hex");
    std::vector<uint32_t> words(2048, 0x5A);
    uint32_t handle = 0;
    BISS_Open(&handle);
    BISS_SaveRegister(handle, path.c_str(), 0, 2048, words.data());
    for (auto _ : state) {
        if (BISS_LoadRegister(handle, path.c_str(), 0, 2048, words.data()) != 0) {
            state.SkipWithError("register file load failed");
            break;
        }
    }
    BISS_Close(handle);
}
BENCHMARK(BM_RegisterFile2KiBLoad)->Unit(benchmark::kMicrosecond);

}  // namespace
