qzx_add_bench(bench_kq3
  SOURCES kq3/Kq3ConfigurationBench.cpp
  LIBS qzx_biss_master sim_kq3 ftd2xx
  ENVIRONMENT ${QZX_BENCH_FTDI_ENVIRONMENT})

qzx_add_bench(bench_kq3_frames
  SOURCES kq3/Kq3FrameBench.cpp
  LIBS qzx_biss_master sim_kq3 ftd2xx
  ENVIRONMENT ${QZX_BENCH_FTDI_ENVIRONMENT})
