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
