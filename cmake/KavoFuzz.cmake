# kavo_add_fuzz_target(NAME SOURCES... [INCLUDES dirs...] [LIBS targets...]
#                      [LINK flags...] [SEEDS dir] [SECONDS n] [DEPENDS targets...])
#
# A libFuzzer binary built with clang++ beside the normal (g++) build, so
# every build that has clang (Debian clang and libclang-rt-14-dev) gets it:
# the sources are compiled one by one with coverage, AddressSanitizer and
# UndefinedBehaviorSanitizer, each with its header dependencies, and linked
# into bin/NAME. List the parser's own sources in SOURCES so they carry the
# instrumentation; LIBS names the project's static libraries that the rest
# comes from (uninstrumented: the parser itself belongs in SOURCES), LINK the
# linker flags of system libraries they and the sources need (-lexpat);
# DEPENDS names targets to build first (one that writes the seed folder).
#
# CTest runs it for a short fixed time (SECONDS, default KAVO_FUZZ_SECONDS)
# as NAME_run, label "fuzz", over a corpus folder in the build tree and the
# seed folder. A long run by hand:
#   build/bin/NAME -max_total_time=600 build/fuzz-corpus/NAME <seed folder>
find_program(KAVO_FUZZ_CXX NAMES clang++ clang++-14)
set(KAVO_FUZZ_SECONDS 15 CACHE STRING "Seconds CTest runs each libFuzzer target")
set(KAVO_FUZZ_FLAGS -std=c++17 -g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined
    -fno-sanitize-recover=undefined)

function(kavo_add_fuzz_target name)
  cmake_parse_arguments(F "" "SEEDS;SECONDS" "SOURCES;INCLUDES;LIBS;LINK;DEPENDS" ${ARGN})
  # The sanitizer builds run only their own label, and their libraries
  # carry g++'s sanitizer, which clang's runtime cannot link.
  if(NOT KAVO_FUZZ_CXX OR KAVO_SANITIZE OR KAVO_TSAN)
    return()
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS ${KAVO_FUZZ_SECONDS})
  endif()
  set(includes -I${CMAKE_SOURCE_DIR})
  foreach(dir IN LISTS F_INCLUDES)
    list(APPEND includes -I${dir})
  endforeach()
  set(objdir ${CMAKE_CURRENT_BINARY_DIR}/${name}.fuzz)
  set(objects)
  foreach(src IN LISTS F_SOURCES)
    get_filename_component(abs ${src} ABSOLUTE ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${abs})
    string(MAKE_C_IDENTIFIER ${rel} id)
    set(obj ${objdir}/${id}.o)
    add_custom_command(
      OUTPUT ${obj}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${objdir}
      COMMAND ${KAVO_FUZZ_CXX} ${KAVO_FUZZ_FLAGS} ${includes} -MD -MF ${obj}.d -c ${abs} -o ${obj}
      DEPENDS ${abs}
      DEPFILE ${obj}.d
      COMMENT "Fuzz build: ${rel}"
      VERBATIM)
    list(APPEND objects ${obj})
  endforeach()
  set(archives)
  set(rpaths)
  foreach(lib IN LISTS F_LIBS)
    list(APPEND archives $<TARGET_FILE:${lib}>)
    # The shared ones (the platform layer and the core) are found where they are built.
    list(APPEND rpaths -Wl,-rpath,$<TARGET_FILE_DIR:${lib}>)
  endforeach()
  if(archives)
    # The libraries use each other in either order.
    set(archives -Wl,--start-group ${archives} -Wl,--end-group)
  endif()
  set(out ${CMAKE_BINARY_DIR}/bin/${name})
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${KAVO_FUZZ_CXX} ${KAVO_FUZZ_FLAGS} ${objects} ${archives} ${rpaths} ${F_LINK} -o ${out}
    DEPENDS ${objects} ${F_LIBS}
    COMMENT "Linking the libFuzzer target ${name}"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${out})
  if(F_DEPENDS)
    add_dependencies(${name} ${F_DEPENDS})
  endif()

  set(corpus ${CMAKE_BINARY_DIR}/fuzz-corpus/${name})
  file(MAKE_DIRECTORY ${corpus})
  set(dirs ${corpus})
  if(F_SEEDS)
    get_filename_component(seeds ${F_SEEDS} ABSOLUTE ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND dirs ${seeds})
  endif()
  # New inputs go to the first folder only, so the seeds stay as they are.
  add_test(NAME ${name}_run
           COMMAND ${out} -max_total_time=${F_SECONDS} -timeout=10 -rss_limit_mb=2048 -seed=1
                   -print_final_stats=1 ${dirs})
  set_tests_properties(${name}_run PROPERTIES LABELS fuzz TIMEOUT 120)
endfunction()
