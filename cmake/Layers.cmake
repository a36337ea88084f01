# Adds every listed folder that has a CMakeLists.txt of its own.
function(qzx_add_layer_dirs)
  foreach(dir IN LISTS ARGN)
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# A layer is a static library of position-independent code, linked into the
# deliverables; sources include each other from the project root.
function(qzx_add_layer name)
  cmake_parse_arguments(L "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  if(L_DEPENDS)
    target_link_libraries(${name} PUBLIC ${L_DEPENDS})
  endif()
endfunction()

# A deliverable shared library exporting exactly what its version script lists.
function(qzx_add_deliverable name)
  cmake_parse_arguments(D "" "VERSION_SCRIPT" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} SHARED ${D_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE ${D_DEPENDS})
  target_link_options(${name} PRIVATE
    "-Wl,--version-script=${D_VERSION_SCRIPT}" "-Wl,--no-undefined")
  # Its own sources are the export boundary: visible there, the version script picks the
  # exports (the layers linked in stay hidden).
  set_target_properties(${name} PROPERTIES LINK_DEPENDS "${D_VERSION_SCRIPT}"
    C_VISIBILITY_PRESET default CXX_VISIBILITY_PRESET default)
endfunction()
