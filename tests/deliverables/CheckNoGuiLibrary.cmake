# Fails when the library or anything it loads is a GUI library (wxWidgets core or
# toolkit parts, GTK, GDK, X11, Wayland).
execute_process(COMMAND ldd "${LIBRARY}" OUTPUT_VARIABLE loaded RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ldd failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${loaded}")
foreach(line IN LISTS lines)
  if(line MATCHES "(libwx_gtk|libwx_x11|libwx_qt|libgtk|libgdk|libX11|libwayland)")
    message(FATAL_ERROR "GUI library loaded with ${LIBRARY}: ${line}")
  endif()
endforeach()
message(STATUS "${LIBRARY}: no GUI library")
