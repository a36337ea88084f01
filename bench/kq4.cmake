# KQ4U controller: 24-register reads and 64-frame bursts through the emulated adapter
# (USB transfers per operation), and the host's own work per package without USB.
if(TARGET sim_kq4u AND TARGET sim_usb)
  qzx_add_bench(bench_kq4u
    SOURCES kq4/Kq4uControllerBench.cpp
    LIBS qzx_kq4 sim_kq4u
    ENVIRONMENT ${QZX_BENCH_USB_ENVIRONMENT})
endif()

# KQ3 against KQ4 per frame: both emulators at 125 us and 1 ms of USB latency (transfers,
# round trips, frames per second of virtual time), and both drivers without USB.
if(TARGET sim_kq4u AND TARGET sim_usb AND TARGET sim_kq3 AND TARGET qzx_biss_master)
  qzx_add_bench(bench_kq4_frames
    SOURCES kq4/Kq4FrameBench.cpp
    LIBS qzx_kq4 sim_kq4u qzx_biss_master sim_kq3 ftd2xx
    ENVIRONMENT ${QZX_BENCH_USB_ENVIRONMENT} ${QZX_BENCH_FTDI_ENVIRONMENT})
endif()
