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
function(kavo_add_test name)
  cmake_parse_arguments(T "" "RESOURCE_LOCK" "SOURCES;LIBS;LABELS" ${ARGN})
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
