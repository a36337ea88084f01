# The older library's configuration store.
qzx_add_bench(bench_qz
  SOURCES qz/BissConfigBench.cpp
  LIBS qz_biss)
