# SPI frame series through the FTDI adapter emulator.
qzx_add_bench(bench_ftdi_frame_series
  SOURCES ftdi/FtdiFrameSeriesBench.cpp
  LIBS qzx_usb ftd2xx sim_ftdi_devices
  ENVIRONMENT ${QZX_BENCH_FTDI_ENVIRONMENT})
