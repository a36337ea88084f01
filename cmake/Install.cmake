# cmake --install: both libraries, their C headers and a pkg-config file each.
include(GNUInstallDirs)

install(TARGETS QZX2WQ_interface QZ2WQ_interface LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}")
install(FILES "${PROJECT_SOURCE_DIR}/qz/QZinterface.h" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/qz")
install(FILES "${PROJECT_SOURCE_DIR}/qzx/QZXinterface.h" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/qzx")
# Relocatable: the prefix is found from where the .pc file lies, so --prefix at install time holds.
file(RELATIVE_PATH PC_PREFIX_FROM_PCFILEDIR "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" PC_PREFIX_FROM_PCFILEDIR "${PC_PREFIX_FROM_PCFILEDIR}")
foreach(lib IN ITEMS QZX2WQ_interface QZ2WQ_interface)
  configure_file("${PROJECT_SOURCE_DIR}/cmake/pkgconfig/${lib}.pc.in" "${PROJECT_BINARY_DIR}/pkgconfig/${lib}.pc" @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/pkgconfig/${lib}.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
endforeach()
