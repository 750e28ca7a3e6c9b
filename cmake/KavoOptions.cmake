# Compiler settings shared by every target of the project.
add_compile_options(-Wall -Wextra -fno-omit-frame-pointer)
if(KAVO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(KAVO_TSAN)
  if(KAVO_SANITIZE)
    message(FATAL_ERROR "KAVO_TSAN and KAVO_SANITIZE exclude each other: build them apart")
  endif()
  add_compile_options(-fsanitize=thread)
  add_link_options(-fsanitize=thread)
endif()
# A sanitizer build exists to run the `sanitize` tests: -O1 is the level the
# sanitizers are made for, and their reports need line tables only. Both make
# the build a third faster than the -O2 -g of the ordinary one.
set(KAVO_SANITIZER_BUILD OFF)
if(KAVO_SANITIZE OR KAVO_TSAN)
  set(KAVO_SANITIZER_BUILD ON)
  add_compile_options(-O1 -g1)
endif()

# Every symbol bound at load: a call bound lazily on its first use saves the
# vector registers on the stack, and they may still hold a secret just copied
# (a password digest) where no wipe of the stack reaches it any more (the
# thread has ended, its stack stays cached). The program calls the platform
# layer and the core in their shared libraries, where such calls are many.
add_link_options(-Wl,-z,now)

# lld links the many test binaries about three times faster than ld.bfd.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld KAVO_HAVE_LLD)
if(KAVO_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# KAVO_BUILD_TOOL: the prefix of a program the build itself runs. Under
# ThreadSanitizer such a tool runs on Qt, which is not built for it: it is
# watched as the tests are (scripts/tsan.sh), but the test label is where
# races are judged, so a report must not fail the build.
set(KAVO_BUILD_TOOL "")
if(KAVO_TSAN)
  set(KAVO_BUILD_TOOL ${CMAKE_COMMAND} -E env
      "TSAN_OPTIONS=exitcode=0 ignore_noninstrumented_modules=1 suppressions=${CMAKE_SOURCE_DIR}/tests/tsan.supp")
endif()

# kavo_add_test(NAME SOURCES... LIBS ... [LABELS ...] [RESOURCE_LOCK name]): one
# GoogleTest binary registered with CTest. Tests run with the offscreen Qt
# platform, loopback-only network scope and a private data folder so that
# parallel runs never share files. Tests holding the same RESOURCE_LOCK never
# run at the same time (the rest of the suite still runs beside them).
# A sanitizer build makes only the `sanitize` tests (and `sanitize_desk`, the
# desk tests that the AddressSanitizer stage runs and the ThreadSanitizer
# stage leaves out): the others stay targets (other targets may name them)
# but are neither built by default nor listed.
function(kavo_add_test name)
  cmake_parse_arguments(T "" "RESOURCE_LOCK" "SOURCES;LIBS;LABELS" ${ARGN})
  if(KAVO_SANITIZER_BUILD AND NOT T_LABELS MATCHES "sanitize")
    add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} kavo_test_main)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} kavo_test_main)
  # The test main sets QT_QPA_PLATFORM=offscreen, KAVO_NET_SCOPE=loopback and
  # a private KAVO_HOME itself, so no test depends on how it is started.
  set(props LABELS "${T_LABELS}")
  if(T_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK "${T_RESOURCE_LOCK}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()
