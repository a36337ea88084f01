# The older library: its configuration store, and interface 4 with the master object over
# the FTDI emulator and the KQ3 chip model.
qzx_add_bench(bench_qz
  SOURCES qz/BissConfigBench.cpp qz/UsbMasterBench.cpp qz/ControlFrameBench.cpp qz/ProfileReaderBench.cpp
    qz/AutoDetectionBench.cpp
  LIBS qz_biss ftd2xx sim_kq3)
