# BiSS connection layer: one dispatched call (a communication parameter read, an EDS parameter
# write) and opening plus closing a connection.
qzx_add_bench(bench_connection
  SOURCES connection/ConnectionBench.cpp
  LIBS qzx_connection)
