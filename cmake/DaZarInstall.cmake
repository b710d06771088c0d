# Install rules of the engine: one static library, libdazar.a (every engine folder's objects in one archive,
# so a program links one library however the folders call each other), the public headers, the dzarc tool
# when it is built, DaZarConfig.cmake with its version file (target DaZar::dazar) and dazar.pc.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(dazar_objects)
foreach(lib ${DAZAR_LIBS})
  get_target_property(kind ${lib} TYPE)
  if(kind STREQUAL "STATIC_LIBRARY")
    list(APPEND dazar_objects $<TARGET_OBJECTS:${lib}>)
  endif()
endforeach()
add_library(dazar_package STATIC ${dazar_objects})
set_target_properties(dazar_package PROPERTIES OUTPUT_NAME dazar EXPORT_NAME dazar LINKER_LANGUAGE CXX)
target_link_libraries(dazar_package INTERFACE ${DAZAR_EXTERNAL})
target_include_directories(dazar_package INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_compile_options(dazar_package INTERFACE ${DAZAR_CHARSET_OPTIONS})
target_compile_features(dazar_package INTERFACE cxx_std_11)
set(DAZAR_PC_EXTRA_LIBS "")
if(DAZAR_SANITIZE)
  # the engine's objects call the sanitizers' run time: a program links it too
  target_link_options(dazar_package INTERFACE -fsanitize=address,undefined)
  set(DAZAR_PC_EXTRA_LIBS " -fsanitize=address,undefined")
endif()

install(TARGETS dazar_package EXPORT DaZarTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/dazar.h ${PROJECT_SOURCE_DIR}/include/dazar_types.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(TARGET dzarc)
  install(TARGETS dzarc EXPORT DaZarTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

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
set(DAZAR_PC_REQUIRES "sdl2 opengl egl freetype2 fontconfig libpng libjpeg zlib libmpg123 vorbisfile vorbis ogg theoradec fluidsynth libavformat libavcodec libswscale libavutil")
configure_file(${PROJECT_SOURCE_DIR}/cmake/dazar.pc.in ${PROJECT_BINARY_DIR}/dazar.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/dazar.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
