qzx_add_bench(bench_qzx
  SOURCES qzx/QzxDataBench.cpp
  LIBS qzx_qzxdata)
