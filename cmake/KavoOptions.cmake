# Compiler settings shared by every target of the project.
add_compile_options(-Wall -Wextra -fno-omit-frame-pointer)
if(KAVO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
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
