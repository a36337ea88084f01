qzx_add_bench(bench_qzx
  SOURCES qzx/QzxDataBench.cpp
  LIBS qzx_qzxdata)

# The device object through the emulated KQ3U with a QZX chip model. Run with LD_LIBRARY_PATH
# at the folder of the ftd2xx emulator library.
if(TARGET sim_kq3 AND TARGET sim_qzx)
  qzx_add_bench(bench_qzx_device
    SOURCES qzx/QzxDeviceBench.cpp
    LIBS qzx_qzx sim_qzx sim_kq3 ftd2xx
    ENVIRONMENT "${QZX_BENCH_FTDI_ENVIRONMENT}")
endif()

# eReadSens through both emulated adapters, next to BISS_ReadSCD on the same connection.
if(TARGET sim_kq4u AND TARGET sim_usb AND TARGET sim_kq3 AND TARGET sim_qzx)
  qzx_add_bench(bench_qzx_sensor
    SOURCES qzx/QzxSensorBench.cpp
    LIBS qzx_qzx sim_qzx sim_kq4u sim_kq3 ftd2xx
    ENVIRONMENT ${QZX_BENCH_USB_ENVIRONMENT} ${QZX_BENCH_FTDI_ENVIRONMENT})
endif()
