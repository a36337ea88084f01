# libusb binding: 64-byte interrupt round trips through the emulated device, and the
# binding's cost per call beside the same libusb calls made directly.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBUSB_DIRECT REQUIRED IMPORTED_TARGET libusb-1.0)
qzx_add_bench(bench_libusb
  SOURCES libusb/LibUsbBench.cpp
  LIBS qzx_usb sim_usb PkgConfig::LIBUSB_DIRECT
  ENVIRONMENT ${QZX_BENCH_USB_ENVIRONMENT})
