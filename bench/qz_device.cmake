# QZ_ReadSens of the shipped library through the FTDI emulator and the parallel-port emulator,
# with the QZ chip model behind a KQ3 master 131/1.
qzx_add_bench(bench_qz_device
  SOURCES qz_device/QzReadSensBench.cpp
  LIBS QZ2WQ_interface ftd2xx dlportio sim_kq3 sim_qz qzx_usb
  ENVIRONMENT "LD_LIBRARY_PATH=$<TARGET_FILE_DIR:ftd2xx>:$<TARGET_FILE_DIR:dlportio>")
