# Makes the one object of libdazar.a (run by the build: cmake -P, see DaZarPublicLibrary.cmake):
#   -DLINKER=<GNU ld> -DOBJCOPY=<objcopy> -DNM=<nm> -DOBJECT_LIST=<file of engine objects, one a line>
#   -DREFERENCES=<object referring to every function of dazar.h> -DOUTPUT=<object to write>
# Writes <OUTPUT>.public.txt, the mangled names left global, and fails when a function of dazar.h has no
# definition in the engine or when anything else is left global.
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ARGN}\n${out}${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# The symbols nm lists in its portable format ("name type ..." per line), first fields only.
function(symbols out)
  run(${NM} -P ${ARGN})
  string(REGEX REPLACE "\n$" "" lines "${run_output}")
  string(REPLACE "\n" ";" lines "${lines}")
  set(names)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE " .*" "" name "${line}")
    list(APPEND names ${name})
  endforeach()
  list(SORT names)
  set(${out} ${names} PARENT_SCOPE)
endfunction()

symbols(public --undefined-only ${REFERENCES})
set(keep_file ${OUTPUT}.public.txt)
list(JOIN public "\n" text)
file(WRITE ${keep_file} "${text}\n")

# Every engine object in one; section groups (inline functions, templates, vtables) become plain sections,
# one copy each, so that no group of the engine's can stand in for a program's own of the same name.
file(STRINGS ${OBJECT_LIST} objects)
set(response "")
foreach(object IN LISTS objects)
  string(APPEND response "\"${object}\"\n")
endforeach()
file(WRITE ${OUTPUT}.objects.rsp "${response}")
set(whole ${OUTPUT}.whole.o)
run(${LINKER} -r --force-group-allocation --compress-debug-sections=zlib -o ${whole} @${OUTPUT}.objects.rsp)
run(${OBJCOPY} --keep-global-symbols=${keep_file} ${whole} ${OUTPUT})
file(REMOVE ${whole} ${OUTPUT}.objects.rsp)

symbols(global --defined-only --extern-only ${OUTPUT})
set(missing ${public})
list(REMOVE_ITEM missing ${global})
set(extra ${global})
list(REMOVE_ITEM extra ${public})
if(NOT public OR missing OR extra)
  file(REMOVE ${OUTPUT})
  list(LENGTH public count)
  list(SUBLIST extra 0 20 extra)
  message(FATAL_ERROR "libdazar.a: ${count} functions of dazar.h; without a definition in the engine: ${missing}; "
                      "global beside them: ${extra}")
endif()
