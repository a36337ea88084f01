# wxWidgets base (no GUI) as the target qzx_wxbase, found through wx-config.
if(TARGET qzx_wxbase)
  return()
endif()

find_program(QZX_WX_CONFIG NAMES wx-config REQUIRED)
execute_process(COMMAND "${QZX_WX_CONFIG}" --cxxflags base
  OUTPUT_VARIABLE _wx_cxxflags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${QZX_WX_CONFIG}" --libs base
  OUTPUT_VARIABLE _wx_libs OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(_wx_cxxflags UNIX_COMMAND "${_wx_cxxflags}")
separate_arguments(_wx_libs UNIX_COMMAND "${_wx_libs}")

add_library(qzx_wxbase INTERFACE)
foreach(flag IN LISTS _wx_cxxflags)
  if(flag MATCHES "^-I(.+)")
    # System headers: their warnings are not ours.
    target_include_directories(qzx_wxbase SYSTEM INTERFACE "${CMAKE_MATCH_1}")
  elseif(flag MATCHES "^-D(.+)")
    target_compile_definitions(qzx_wxbase INTERFACE "${CMAKE_MATCH_1}")
  else()
    target_compile_options(qzx_wxbase INTERFACE "${flag}")
  endif()
endforeach()
target_compile_definitions(qzx_wxbase INTERFACE wxUSE_GUI=0)
target_link_libraries(qzx_wxbase INTERFACE ${_wx_libs})
unset(_wx_cxxflags)
unset(_wx_libs)
