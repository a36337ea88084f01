qzx_add_bench(bench_qz_profile
  SOURCES qz_profile/SlaveProfileBench.cpp
  LIBS qz_biss)
