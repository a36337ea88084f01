# USBIO layer over the real libusb and the emulated USBIO adapter: bulk transfers per
# master register read, single-cycle read and stream block, each beside the same bulk
# transfers made through the libusb binding alone; and the same operations through the
# older library's master object (interface 5). Run under umockdev's preload:
# LD_PRELOAD=libumockdev-preload.so.0 bench/bench_usbio
if(TARGET sim_usbio AND TARGET sim_usb)
  qzx_add_bench(bench_usbio
    SOURCES usbio/UsbioBench.cpp
    LIBS qzx_usbio sim_usbio
    ENVIRONMENT ${QZX_BENCH_USB_ENVIRONMENT})
  qzx_add_bench(bench_qz_usbio
    SOURCES usbio/MasterUsbioBench.cpp
    LIBS qz_biss sim_usbio
    ENVIRONMENT ${QZX_BENCH_USB_ENVIRONMENT})
endif()
