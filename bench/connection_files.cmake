# The connection's files: a full configuration as text both ways and through its file, a 2 KiB
# register image through the register file functions.
qzx_add_bench(bench_connection_files
  SOURCES connection_files/ConnectionFilesBench.cpp
  LIBS qzx_connection_files)
