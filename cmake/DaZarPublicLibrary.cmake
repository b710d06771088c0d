# The engine as a program of its own links it: DaZar::dazar, one static library libdazar.a that shows the
# program only the functions dazar.h declares, and DaZar::dazar_cp932, the same with the compile options
# that make the program's string literals code page 932.
#
# libdazar.a holds one relocatable object: every engine object linked together with `ld -r` (inline and
# template copies merged, their section groups dissolved), after which objcopy makes every definition local
# but the public functions. The engine's globals, inner functions, classes, vtables and typeinfo then bind
# inside the engine only: a program may have its own SinCos, g_Screen or struct Filter. The libraries the
# engine calls (SDL2, FFmpeg, ...) stay undefined references, resolved in the program's link.
#
# The public names come from dazar.h itself: a generated source takes the address of every function the
# header declares, and the compiler's mangled names of its undefined references are the list to keep.

# The functions of dazar.h: every line that starts with a return type and a capitalised name before "(".
file(STRINGS ${PROJECT_SOURCE_DIR}/include/dazar.h header_lines)
set(DAZAR_PUBLIC_FUNCTIONS)
foreach(line IN LISTS header_lines)
  if(line MATCHES "^(\\[\\[noreturn\\]\\] )?[A-Za-z_][A-Za-z0-9_]*[ *]+([A-Z][A-Za-z0-9_]*)\\(")
    list(APPEND DAZAR_PUBLIC_FUNCTIONS ${CMAKE_MATCH_2})
  endif()
endforeach()
list(LENGTH DAZAR_PUBLIC_FUNCTIONS public_count)
if(public_count LESS 100)
  message(FATAL_ERROR "dazar.h: only ${public_count} functions found; the pattern no longer reads it")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/dazar.h)

set(refs "")
foreach(name IN LISTS DAZAR_PUBLIC_FUNCTIONS)
  string(APPEND refs "    reinterpret_cast<void (*)()>(&::${name}),\n")
endforeach()
set(refs_source ${PROJECT_BINARY_DIR}/dazar_public_functions.cpp)
file(CONFIGURE OUTPUT ${refs_source} CONTENT [=[
// Generated from include/dazar.h by cmake/DaZarPublicLibrary.cmake: one reference to every public function,
// so that the object's undefined symbols are their mangled names.
#include "dazar.h"
void (*dazarPublicFunctions[])() = {
@refs@};
]=] @ONLY)
add_library(dazar_public_functions OBJECT ${refs_source})
target_include_directories(dazar_public_functions PRIVATE ${PROJECT_SOURCE_DIR}/include)
# no sanitizer: its run-time references would join the list
target_compile_options(dazar_public_functions PRIVATE ${DAZAR_CHARSET_OPTIONS} -fno-sanitize=all)

set(engine_objects)
set(engine_libs)
foreach(lib ${DAZAR_LIBS})
  get_target_property(kind ${lib} TYPE)
  if(kind STREQUAL "STATIC_LIBRARY")
    list(APPEND engine_objects "$<TARGET_OBJECTS:${lib}>")
    list(APPEND engine_libs ${lib})
  endif()
endforeach()
set(object_list ${PROJECT_BINARY_DIR}/dazar_objects.txt)
file(GENERATE OUTPUT ${object_list} CONTENT "$<JOIN:${engine_objects},\n>\n")
set(public_object ${PROJECT_BINARY_DIR}/dazar_public.o)
add_custom_command(OUTPUT ${public_object}
  COMMAND ${CMAKE_COMMAND} -DLINKER=${CMAKE_LINKER} -DOBJCOPY=${CMAKE_OBJCOPY} -DNM=${CMAKE_NM}
          -DOBJECT_LIST=${object_list} -DREFERENCES=$<TARGET_OBJECTS:dazar_public_functions>
          -DOUTPUT=${public_object} -P ${PROJECT_SOURCE_DIR}/cmake/DaZarLocalize.cmake
  DEPENDS ${engine_libs} dazar_public_functions $<TARGET_OBJECTS:dazar_public_functions> ${object_list}
          ${PROJECT_SOURCE_DIR}/cmake/DaZarLocalize.cmake
  COMMENT "Linking the engine into one object that shows only the functions of dazar.h"
  VERBATIM)
set_source_files_properties(${public_object} PROPERTIES EXTERNAL_OBJECT ON GENERATED ON)

add_library(dazar_public STATIC ${public_object})
set_target_properties(dazar_public PROPERTIES OUTPUT_NAME dazar EXPORT_NAME dazar LINKER_LANGUAGE CXX)
# The libraries the engine calls are for the link alone: a program compiles dazar.h with its include folder and
# nothing else (none of their include folders, feature macros or POSIX level).
foreach(lib ${DAZAR_EXTERNAL})
  target_link_libraries(dazar_public INTERFACE $<LINK_ONLY:${lib}>)
endforeach()
target_include_directories(dazar_public INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>)
target_compile_features(dazar_public INTERFACE cxx_std_11)
if(DAZAR_SANITIZE)
  # the engine's objects call the sanitizers' run time: a program links it too
  target_link_options(dazar_public INTERFACE -fsanitize=address,undefined)
endif()

# A program that writes its engine text as literals in UTF-8 sources opts in to code page 932 literals.
add_library(dazar_public_cp932 INTERFACE)
set_target_properties(dazar_public_cp932 PROPERTIES EXPORT_NAME dazar_cp932)
target_link_libraries(dazar_public_cp932 INTERFACE dazar_public)
target_compile_options(dazar_public_cp932 INTERFACE ${DAZAR_CHARSET_OPTIONS})
target_compile_definitions(dazar_public_cp932 INTERFACE DAZAR_CP932_LITERALS=1)

add_library(DaZar::dazar ALIAS dazar_public)
add_library(DaZar::dazar_cp932 ALIAS dazar_public_cp932)
