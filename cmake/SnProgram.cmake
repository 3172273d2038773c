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
    # A console tool starts in a few milliseconds, and most of that went to
    # loading the shared C++ runtime (resolving its symbols). Linked in, the
    # runtime's symbols stay inside the tool, so the VU-meter plugin and Qt
    # keep to the shared runtime they load themselves. The two meet only
    # through the plugin's C entry points and the streams' objects (same
    # compiler, same layouts; no exception crosses), and both allocate with
    # the C library's malloc. GUI programs share Qt's runtime, and the
    # sanitizers need the shared one.
    if(NOT SN_SANITIZE AND NOT "sn_gui" IN_LIST ARGN)
      target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc)
    endif()
    install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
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
