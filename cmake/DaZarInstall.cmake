# Install rules of the engine: its library libdazar.a (DaZarPublicLibrary.cmake: one object showing only the
# functions of dazar.h), the public headers, the dzarc tool, DaZarConfig.cmake with its version file (targets
# DaZar::dazar, DaZar::dazar_cp932 and DaZar::dzarc), dazar.pc and dazar-cp932.pc.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(DAZAR_PC_EXTRA_LIBS "")
if(DAZAR_SANITIZE)
  set(DAZAR_PC_EXTRA_LIBS " -fsanitize=address,undefined")
endif()
target_include_directories(dazar_public INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

install(TARGETS dazar_public dazar_public_cp932 EXPORT DaZarTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/dazar.h ${PROJECT_SOURCE_DIR}/include/dazar_types.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS dzarc EXPORT DaZarTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(dazar_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/DaZar)
install(EXPORT DaZarTargets NAMESPACE DaZar:: DESTINATION ${dazar_cmake_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/DaZarConfig.cmake.in
  ${PROJECT_BINARY_DIR}/DaZarConfig.cmake INSTALL_DESTINATION ${dazar_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/DaZarConfigVersion.cmake
  VERSION ${DAZAR_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/DaZarConfig.cmake ${PROJECT_BINARY_DIR}/DaZarConfigVersion.cmake
        DESTINATION ${dazar_cmake_dir})

# dazar.pc finds its prefix from its own place, so the install tree can be moved.
file(RELATIVE_PATH DAZAR_PC_PREFIX /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
string(REGEX REPLACE "/$" "" DAZAR_PC_PREFIX "${DAZAR_PC_PREFIX}")
# The libraries the engine calls are named in Libs (Libs.private adds what a static link of them needs), not
# as Requires: pkg-config would give a program their compile flags too (include folders, feature macros),
# which dazar.h does not need.
set(pc_requires sdl2 opengl egl freetype2 fontconfig libpng libjpeg zlib libmpg123 vorbisfile vorbis ogg theoradec
    fluidsynth libavformat libavcodec libswscale libavutil)
function(pc_libs out)
  execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} ${ARGN} ${pc_requires} RESULT_VARIABLE rc
                  OUTPUT_VARIABLE flags ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pkg-config ${ARGN} ${pc_requires}: ${err}")
  endif()
  # each flag once, at its last place: a static library's dependencies stay after it
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(REVERSE flags)
  list(REMOVE_DUPLICATES flags)
  list(REVERSE flags)
  list(JOIN flags " " flags)
  set(${out} "${flags}" PARENT_SCOPE)
endfunction()
pc_libs(DAZAR_PC_LIBS --libs)
pc_libs(DAZAR_PC_LIBS_PRIVATE --libs --static)
foreach(pc dazar dazar-cp932)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
