qzx_add_bench(bench_files
  SOURCES files/FilesBench.cpp
  LIBS qzx_files)
