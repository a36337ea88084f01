// The binding over the real libusb and the emulated echo device, each case beside the
// same libusb function called directly (libusb is linked here too, so both reach the
// one loaded copy).
#include "sim/usb/EchoModel.h"
#include "sim/usb/EmulatedUsbDevice.h"
#include "sim/usb/UsbTestbed.h"
#include "usb/LibUsb.h"

#include <libusb.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

namespace {

constexpr unsigned char kOut = 0x01;
constexpr unsigned char kIn = 0x81;
constexpr unsigned int kTimeoutMs = 1000;

// The echo device opened and claimed through the binding.
struct EchoBench {
    EchoBench() : device(testbed, sim::usb::DeviceDescription{}, echo) {
        usb::LibUsb::libusb_device** list = nullptr;
        if (lib.get_device_list(&list) == 1) {
            deviceObject = list[0];
            lib.open(deviceObject, &handle);
        }
        lib.free_device_list(list, 1);
        if (handle != nullptr) {
            lib.claim_interface(handle, 0);
        }
    }
    ~EchoBench() {
        if (handle != nullptr) {
            lib.release_interface(handle, 0);
            lib.close(handle);
        }
    }

    sim::usb::UsbTestbed testbed;
    sim::usb::EchoModel echo;
    sim::usb::EmulatedUsbDevice device;
    usb::LibUsb lib;
    usb::LibUsb::libusb_device* deviceObject = nullptr;
    usb::LibUsb::libusb_device_handle* handle = nullptr;
};

std::unique_ptr<EchoBench> makeBench(benchmark::State& state) {
    try {
        auto bench = std::make_unique<EchoBench>();
        if (bench->handle == nullptr) {
            state.SkipWithError("emulated device not opened");
            return nullptr;
        }
        return bench;
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return nullptr;
    }
}

::libusb_device_handle* direct(usb::LibUsb::libusb_device_handle* handle) {
    return reinterpret_cast<::libusb_device_handle*>(handle);
}

// 64 bytes out and 64 back per iteration; transfer(bench, endpoint, data, &transferred)
// moves one 64-byte interrupt transfer.
template <typename Transfer>
void roundTrip64(benchmark::State& state, Transfer transfer) {
    const auto bench = makeBench(state);
    if (!bench) {
        return;
    }
    std::vector<unsigned char> out(64, 0x5A);
    std::vector<unsigned char> in(64, 0);
    int transferred = 0;
    for (auto _ : state) {
        transfer(*bench, kOut, out.data(), &transferred);
        transfer(*bench, kIn, in.data(), &transferred);
        benchmark::DoNotOptimize(in.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 128);
}

void BM_RoundTrip64ThroughBinding(benchmark::State& state) {
    roundTrip64(state, [](EchoBench& bench, unsigned char endpoint, unsigned char* data, int* transferred) {
        bench.lib.interrupt_transfer(bench.handle, endpoint, data, 64, transferred, kTimeoutMs);
    });
}
BENCHMARK(BM_RoundTrip64ThroughBinding)->UseRealTime();

void BM_RoundTrip64Direct(benchmark::State& state) {
    roundTrip64(state, [](EchoBench& bench, unsigned char endpoint, unsigned char* data, int* transferred) {
        libusb_interrupt_transfer(direct(bench.handle), endpoint, data, 64, transferred, kTimeoutMs);
    });
}
BENCHMARK(BM_RoundTrip64Direct)->UseRealTime();

// The cheapest libusb calls show the binding's own cost: one slot load and one indirect call.
void BM_GetVersionThroughBinding(benchmark::State& state) {
    usb::LibUsb lib;
    for (auto _ : state) {
        benchmark::DoNotOptimize(lib.get_version());
    }
}
BENCHMARK(BM_GetVersionThroughBinding);

void BM_GetVersionDirect(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(libusb_get_version());
    }
}
BENCHMARK(BM_GetVersionDirect);

void BM_GetDeviceAddressThroughBinding(benchmark::State& state) {
    const auto bench = makeBench(state);
    if (!bench) {
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench->lib.get_device_address(bench->deviceObject));
    }
}
BENCHMARK(BM_GetDeviceAddressThroughBinding);

void BM_GetDeviceAddressDirect(benchmark::State& state) {
    const auto bench = makeBench(state);
    if (!bench) {
        return;
    }
    auto* const dev = reinterpret_cast<::libusb_device*>(bench->deviceObject);
    for (auto _ : state) {
        benchmark::DoNotOptimize(libusb_get_device_address(dev));
    }
}
BENCHMARK(BM_GetDeviceAddressDirect);

}  // namespace
