# sn_add_program(DIR LIBS...): one program per folder. The folder's main.cpp
# becomes the executable named after the folder; every other source of the
# folder goes into a static library "<name>_lib" so tests can link the
# program's classes without its main.
function(sn_add_program dir)
  get_filename_component(name ${dir} NAME)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(main ${dir}/main.cpp)
  list(REMOVE_ITEM srcs ${main})
  if(srcs)
    add_library(${name}_lib STATIC ${srcs})
    target_include_directories(${name}_lib PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name}_lib PUBLIC ${ARGN})
    set_property(GLOBAL APPEND PROPERTY SN_PROGRAM_LIBS ${name}_lib)
    set(link ${name}_lib)
  else()
    set(link ${ARGN})
  endif()
  if(EXISTS ${main})
    add_executable(${name} ${main})
    target_link_libraries(${name} PRIVATE ${link})
    # The C++ runtime: console tools link it in, everything with Qt uses the
    # shared one. A console tool starts in a few milliseconds, and most of
    # that went to loading the shared runtime (resolving its symbols); linked
    # in, the runtime's symbols stay inside the tool. The VU-meter plugin and
    # Qt then run on the shared runtime they load themselves, so the two
    # runtimes meet only through the plugin's C entry points and one
    # structure of atomics (framework/core/VuShare.h): no C++ object,
    # allocation or exception crosses. GUI programs share Qt's runtime, and
    # the sanitizers need the shared one.
    if(NOT SN_SANITIZE AND NOT SN_TSAN AND NOT SN_FUZZ AND NOT "sn_gui" IN_LIST ARGN)
      target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc)
    endif()
    install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    if(NOT "sn_gui" IN_LIST ARGN)
      set_property(GLOBAL APPEND PROPERTY SN_CONSOLE_PROGRAMS ${name})
    endif()
  endif()
endfunction()

# sn_add_library(NAME DIR LIBS...): a static library of every source in DIR.
function(sn_add_library name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
  else()
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARGN})
  endif()
endfunction()

# sn_included_libs(OUT FILES...): the libraries whose headers these sources
# include: a program's "<name>_lib", or the shared library of the tools, the
# utilities, the converter, the dialog layer or the VU-meter window; always
# the frame (sn_framework, with sn_core and sn_platform). Headers of the
# tests themselves are followed. A test that links only these is relinked
# when its own subjects change, not when any program does. The sources are
# read when CMake configures, so an edit of them configures again.
function(sn_included_libs out)
  set(files ${ARGN})
  set(seen)
  set(libs sn_framework)
  while(files)
    list(POP_FRONT files file)
    if(file IN_LIST seen OR NOT EXISTS ${file})
      continue()
    endif()
    list(APPEND seen ${file})
    get_filename_component(here ${file} DIRECTORY)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${lines})
      string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*" "\\1" inc "${line}")
      if(EXISTS ${here}/${inc})
        list(APPEND files ${here}/${inc})
      elseif(inc MATCHES "^tests/")
        list(APPEND files ${PROJECT_SOURCE_DIR}/${inc})
      elseif(inc MATCHES "^(tools|utilities|gui|rateconv)/([^/]+)/")
        if(TARGET ${CMAKE_MATCH_2}_lib)
          list(APPEND libs ${CMAKE_MATCH_2}_lib)
        elseif(inc MATCHES "^tools/common/")
          list(APPEND libs sn_toolcommon)
        elseif(inc MATCHES "^utilities/common/")
          list(APPEND libs sn_utilities)
        elseif(inc MATCHES "^rateconv/lib/")
          list(APPEND libs sn_rateconv)
        endif()
      elseif(inc MATCHES "^platform/gui/" AND TARGET sn_gui)
        list(APPEND libs sn_gui)
      elseif(inc MATCHES "^framework/vumeter/" AND TARGET sn_vumeter_core)
        list(APPEND libs sn_vumeter_core)
      endif()
    endforeach()
  endwhile()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${seen})
  list(REMOVE_DUPLICATES libs)
  set(${out} ${libs} PARENT_SCOPE)
endfunction()
