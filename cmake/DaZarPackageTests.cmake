# Checks of the engine as a package, run by ctest:
# - the public header against the engine: a source generated from dazar.h declares every function of it in a
#   namespace of its own beside the engine's headers and asserts that each has the engine's own type, so
#   any drift of a signature (or a function dazar.h names that the engine lacks) stops the build;
# - the programs of tests/package/consumer compiled in this build (not linked), so a header that no longer
#   compiles beside a program's own names stops the build;
# - an install tree made from this build (package_install, the fixture of the next two) and programs built
#   against it: tests/package/consumer with find_package and pkg-config (package_consumers), and every
#   example with find_package, pkg-config and as a subproject, run in a real X window (package_examples);
# - examples/hello in a real X window, checked by its pixels.
set(api_checks "")
foreach(name IN LISTS DAZAR_PUBLIC_FUNCTIONS)
  string(APPEND api_checks "static_assert(std::is_same<decltype(published::${name}), decltype(::${name})>::value, \"${name}\");\n")
endforeach()
file(GLOB engine_headers ${PROJECT_SOURCE_DIR}/engine/*/*.h)
list(FILTER engine_headers INCLUDE REGEX "/(system|file|graphics|image|sound)/[a-z_]+\\.h$")
set(engine_includes "")
foreach(h IN LISTS engine_headers)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${h})
  string(APPEND engine_includes "#include \"${rel}\"\n")
endforeach()
set(check_source ${PROJECT_BINARY_DIR}/dazar_header_check.cpp)
file(CONFIGURE OUTPUT ${check_source} CONTENT [=[
// Generated from include/dazar.h by cmake/DaZarPackageTests.cmake: every public function has the engine's type.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include "dazar_types.h"
namespace published {
#include "dazar.h"
}
@engine_includes@
@api_checks@
]=] @ONLY)
add_library(dazar_header_check OBJECT ${check_source})
target_link_libraries(dazar_header_check PRIVATE dazar)
# the format attributes of the printf-style functions are not part of a function type
target_compile_options(dazar_header_check PRIVATE -Wno-ignored-attributes)

# The package test's programs of their own, compiled only.
file(GLOB header_programs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/package/consumer/*.cpp)
foreach(src ${header_programs})
  get_filename_component(name ${src} NAME_WE)
  add_library(dazar_${name} OBJECT ${src})
  target_link_libraries(dazar_${name} PRIVATE DaZar::dazar)
endforeach()

if(DAZAR_INSTALL)
  set(package_dir ${PROJECT_BINARY_DIR}/package)
  add_test(NAME package_install
    COMMAND ${PROJECT_SOURCE_DIR}/tests/package/install.sh ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}
            ${CMAKE_COMMAND} ${package_dir}/prefix)
  set_tests_properties(package_install PROPERTIES FIXTURES_SETUP dazar_install TIMEOUT 300
    ENVIRONMENT DAZAR_SANITIZED=$<BOOL:${DAZAR_SANITIZE}>)
  add_test(NAME package_consumers
    COMMAND ${PROJECT_SOURCE_DIR}/tests/package/consumers.sh ${PROJECT_SOURCE_DIR} ${package_dir}/prefix
            ${CMAKE_COMMAND} ${package_dir}/consumers)
  add_test(NAME package_examples
    COMMAND ${PROJECT_SOURCE_DIR}/tests/package/examples.sh ${PROJECT_SOURCE_DIR} ${package_dir}/prefix
            ${CMAKE_COMMAND} ${package_dir}/examples)
  set_tests_properties(package_consumers package_examples PROPERTIES FIXTURES_REQUIRED dazar_install
    ENVIRONMENT "CXX=${CMAKE_CXX_COMPILER}")
  set_tests_properties(package_consumers PROPERTIES TIMEOUT 600)
  # long: started first (tests/CMakeLists.txt)
  set_tests_properties(package_examples PROPERTIES TIMEOUT 1800 SKIP_RETURN_CODE 77 COST 80)
  if(DAZAR_SANITIZE)
    # the examples as a subproject build the engine with their own flags: the plain build's run covers them
    set_tests_properties(package_examples PROPERTIES ENVIRONMENT "CXX=${CMAKE_CXX_COMPILER};DAZAR_PACKAGE_SUBPROJECT=0")
  endif()
endif()

if(TARGET hello)
  add_executable(text_reference ${PROJECT_SOURCE_DIR}/tests/package/text_reference/main.cpp)
  target_link_libraries(text_reference PRIVATE DaZar::dazar)
  add_test(NAME x11_hello
    COMMAND ${PROJECT_SOURCE_DIR}/tests/package/hello_x11.sh $<TARGET_FILE:hello> $<TARGET_FILE:text_reference>)
  # Its screenshots read the screen where the window lies: alone on the test display, so that no other
  # test's window covers it.
  set_tests_properties(x11_hello PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120 RUN_SERIAL TRUE COST 900)
endif()
