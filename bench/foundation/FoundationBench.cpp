// CRC and bit-field costs of the frame handling: a 64-bit BiSS frame, a control-frame header,
// and a 40-bit field at an unaligned position.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "foundation/BitVector.h"
#include "foundation/Crc.h"

namespace {

void BM_BissCrc64BitFrame(benchmark::State& state) {
    BitVector frame = BitVector::fromValue(0x0123456789ABCDEFull, 64);
    for (auto _ : state) {
        benchmark::DoNotOptimize(frame);
        benchmark::DoNotOptimize(biss::calculateCRC(0x43, frame, 0, 0x3F));
    }
}
BENCHMARK(BM_BissCrc64BitFrame);

void BM_GenericCrc64BitFrame(benchmark::State& state) {
    const BitVector polynomial = BitVector::fromValue(0x43, 7);
    const BitVector start = BitVector::fromValue(0, 6);
    BitVector frame = BitVector::fromValue(0x0123456789ABCDEFull, 64);
    for (auto _ : state) {
        benchmark::DoNotOptimize(frame);
        benchmark::DoNotOptimize(calculateCRC(polynomial, frame, start));
    }
}
BENCHMARK(BM_GenericCrc64BitFrame);

// The 4-bit control CRC of an 11-bit register-access header, polynomial 0x13.
void BM_ControlCrc4Bit(benchmark::State& state) {
    const BitVector polynomial = BitVector::fromValue(0x13, 5);
    const BitVector start = BitVector::fromValue(0, 4);
    BitVector header = BitVector::fromValue(0x4A5, 11);
    for (auto _ : state) {
        benchmark::DoNotOptimize(header);
        benchmark::DoNotOptimize(calculateCRC(polynomial, header, start));
    }
}
BENCHMARK(BM_ControlCrc4Bit);

void BM_BissControlCrc4Bit(benchmark::State& state) {
    BitVector header = BitVector::fromValue(0x4A5, 11);
    for (auto _ : state) {
        benchmark::DoNotOptimize(header);
        benchmark::DoNotOptimize(biss::calculateCRC(0x13, header, 0, 0xF));
    }
}
BENCHMARK(BM_BissControlCrc4Bit);

void BM_BitVectorRead40BitField(benchmark::State& state) {
    BitVector frame = BitVector::fromValue(0x0123456789ABCDEFull, 64);
    frame.appendBits<uint64_t>(0xFEDCBA9876543210ull, 64);
    for (auto _ : state) {
        benchmark::DoNotOptimize(frame);
        benchmark::DoNotOptimize(frame.get<uint64_t, 40>(43));
    }
}
BENCHMARK(BM_BitVectorRead40BitField);

void BM_BitVectorWrite40BitField(benchmark::State& state) {
    BitVector frame(128);
    uint64_t value = 0x12345ABCDEull;
    for (auto _ : state) {
        frame._setBits<uint64_t, 64>(43, value, 40);
        benchmark::DoNotOptimize(frame.words.data());
        benchmark::ClobberMemory();
        value += 0x1111;
    }
}
BENCHMARK(BM_BitVectorWrite40BitField);

}  // namespace
