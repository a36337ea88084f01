qzx_add_bench(bench_biss
  SOURCES biss/ControlCommunicationBench.cpp
  LIBS qzx_biss sim_biss_link)
