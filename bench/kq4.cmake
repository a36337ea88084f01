# KQ4U controller: 24-register reads and 64-frame bursts through the emulated adapter
# (USB transfers per operation), and the host's own work per package without USB.
# Run under umockdev's preload: LD_PRELOAD=libumockdev-preload.so.0 bench/bench_kq4u
if(TARGET sim_kq4u AND TARGET sim_usb)
  qzx_add_bench(bench_kq4u
    SOURCES kq4/Kq4uControllerBench.cpp
    LIBS qzx_kq4 sim_kq4u)
endif()
