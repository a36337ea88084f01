# BiSS connection layer: one dispatched call (a communication parameter read, an EDS parameter
# write) and opening plus closing a connection.
qzx_add_bench(bench_connection
  SOURCES connection/ConnectionBench.cpp
  LIBS qzx_connection)

# BISS_ReadSCD and BISS_SaveMasterConfig through both emulated adapters. Run under umockdev's
# preload, with LD_LIBRARY_PATH at the folder of the ftd2xx emulator library.
if(TARGET sim_kq4u AND TARGET sim_usb AND TARGET sim_kq3)
  qzx_add_bench(bench_connection_scd
    SOURCES connection/ScdBench.cpp
    LIBS qzx_connection sim_kq4u sim_kq3 ftd2xx)
  # BISS_ReadEdsParams and BISS_WriteEdsParams through both emulated adapters and over a stand-in.
  qzx_add_bench(bench_connection_eds
    SOURCES connection/EdsBench.cpp
    LIBS qzx_connection sim_kq4u sim_kq3 ftd2xx
    ENVIRONMENT ${QZX_BENCH_USB_ENVIRONMENT} ${QZX_BENCH_FTDI_ENVIRONMENT})
endif()
