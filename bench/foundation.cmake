qzx_add_bench(bench_foundation
  SOURCES foundation/FoundationBench.cpp
  LIBS qzx_foundation)
