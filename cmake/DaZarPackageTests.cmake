# Checks of the engine as a package, run by ctest:
# - the public header against the engine: a source generated from dazar.h declares every function of it in a
#   namespace of its own beside the engine's headers and asserts that each has the engine's own type, so
#   any drift of a signature (or a function dazar.h names that the engine lacks) stops the build;
# - consumers: an install tree made from this build, examples/hello built against it with find_package and
#   with pkg-config, and add_subdirectory of the repository building only the engine;
# - examples/hello in a real X window, checked by its pixels.
file(STRINGS ${PROJECT_SOURCE_DIR}/include/dazar.h header_lines)
set(api_names)
foreach(line IN LISTS header_lines)
  if(line MATCHES "^(\\[\\[noreturn\\]\\] )?[A-Za-z_][A-Za-z0-9_]*[ *]+([A-Z][A-Za-z0-9_]*)\\(")
    list(APPEND api_names ${CMAKE_MATCH_2})
  endif()
endforeach()
list(LENGTH api_names api_count)
if(api_count LESS 100)
  message(FATAL_ERROR "dazar.h: only ${api_count} functions found; the header check's pattern no longer reads it")
endif()
set(api_checks "")
foreach(name IN LISTS api_names)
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
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/dazar.h)

# The public header on its own, in a program with its own Rect, Vector3 and FileInfo.
add_library(dazar_header_alone OBJECT ${PROJECT_SOURCE_DIR}/tests/package/header_alone.cpp)
target_include_directories(dazar_header_alone PRIVATE ${PROJECT_SOURCE_DIR}/include)
target_compile_options(dazar_header_alone PRIVATE ${DAZAR_CHARSET_OPTIONS})

if(DAZAR_INSTALL)
  add_test(NAME package_consumers
    COMMAND ${PROJECT_SOURCE_DIR}/tests/package/consumers.sh ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR} ${CMAKE_COMMAND})
  set_tests_properties(package_consumers PROPERTIES TIMEOUT 600)
endif()
if(TARGET hello)
  add_test(NAME x11_hello COMMAND ${PROJECT_SOURCE_DIR}/tests/package/hello_x11.sh $<TARGET_FILE:hello>)
  set_tests_properties(x11_hello PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
endif()
