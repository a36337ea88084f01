// Control communication emulated over the BiSS-C slave line model: host CPU per CDM bit
// and frames per register access against the frame sequence a BiSS-C control frame needs.

#include <benchmark/benchmark.h>

#include <vector>

#include "biss/ControlCommunicationEmulation.h"
#include "sim/biss/SlaveChain.h"
#include "sim/biss/SlaveChainLink.h"

namespace {

// 14 idle frames, 19 for start, CTS, id, address, CRC, R, W and the master's start bit,
// 14 per byte (slave start bit, 8 data, 4 CRC, stop) and one closing frame.
constexpr double readSequenceFrames(int n) { return 14 + 19 + 14.0 * n + 1; }
// The same without the closing frame and with the first byte's start in the header count.
constexpr double writeSequenceFrames(int n) { return 14 + 18 + 14.0 * n; }

void reportFrames(benchmark::State& state, const biss_sim::SlaveChainLink& link, double sequence) {
    const auto frames = static_cast<double>(link.frameCount());
    const auto runs = static_cast<double>(state.iterations());
    state.counters["frames_per_access"] = frames / runs;
    state.counters["sequence_frames"] = sequence;
    state.counters["extra_frames"] = frames / runs - sequence;
    state.counters["time_per_cdm_bit"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ReadSlaveRegisters(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    biss_sim::SlaveChain chain(8);
    for (int a = 0; a < count; ++a) {
        chain.slave(3).setRegisterValue(static_cast<uint8_t>(a), static_cast<uint8_t>(a * 13));
    }
    biss_sim::SlaveChainLink link(chain, false);
    biss::ControlCommunicationEmulation emulation(link);
    for (auto _ : state) {
        benchmark::DoNotOptimize(emulation.readSlaveRegisters(3, 0, static_cast<unsigned char>(count)));
    }
    reportFrames(state, link, readSequenceFrames(count));
}
BENCHMARK(BM_ReadSlaveRegisters)->Arg(1)->Arg(64);

void BM_WriteSlaveRegisters(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    biss_sim::SlaveChain chain(8);
    biss_sim::SlaveChainLink link(chain, false);
    biss::ControlCommunicationEmulation emulation(link);
    const std::vector<unsigned char> data(static_cast<size_t>(count), 0x5A);
    for (auto _ : state) {
        benchmark::DoNotOptimize(emulation.writeSlaveRegisters(3, 0, data));
    }
    reportFrames(state, link, writeSequenceFrames(count));
}
BENCHMARK(BM_WriteSlaveRegisters)->Arg(1)->Arg(64);

void BM_SendCommand(benchmark::State& state) {
    biss_sim::SlaveChain chain(8);
    biss_sim::SlaveChainLink link(chain, false);
    biss::ControlCommunicationEmulation emulation(link);
    for (auto _ : state) {
        benchmark::DoNotOptimize(emulation.sendCommand(0xFF, 1));
    }
    reportFrames(state, link, 14 + 26);
}
BENCHMARK(BM_SendCommand);

// The line model alone, for comparison: one control frame of 8 slaves, and one frame with
// the single-cycle data of all 8 slaves as a master-chip model would run it.
void BM_ModelControlFrame(benchmark::State& state) {
    biss_sim::SlaveChain chain(8);
    bool cdm = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(chain.runControlFrame(cdm, cdm));
    }
}
BENCHMARK(BM_ModelControlFrame);

void BM_ModelFrameWithData(benchmark::State& state) {
    biss_sim::SlaveChain chain(8);
    uint64_t position = 0;
    for (auto _ : state) {
        chain.slave(0).setPosition(++position);
        benchmark::DoNotOptimize(chain.runFrame(false));
    }
}
BENCHMARK(BM_ModelFrameWithData);

}  // namespace
