# Master register accesses through the three parallel-port wirings and the emulated driver.
qzx_add_bench(bench_lpt
  SOURCES lpt/LptWiringBench.cpp
  LIBS qz_biss dlportio sim_kq3)
