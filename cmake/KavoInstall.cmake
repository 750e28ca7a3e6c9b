# `cmake --install` lays out the program folder, the way the program runs from
# build/bin but without the tests, benchmarks and simulators: the program and
# kavoctl, the libraries it links and opens at run time, the PTZ protocol
# plug-in, and what it reads beside itself (skin, map icons, alarm sounds,
# language files). The folder holds the marker that sends the program's data
# to the user's ~/.config/Kavo/ (sys/AppPaths.h); bin/ links to the programs.
set(KAVO_INSTALL_DIR "lib/kavo" CACHE STRING "The program folder under the install prefix")

set(KAVO_PROGRAM_TARGETS kavo kavoctl kavo_sys kavo_core HaldenConfig Tessar KavoRemoteConfig tamrik)
# The programs and libraries find libHaldenConfig.so and the one copy of the
# platform layer and the core (libkavo_sys.so, libkavo_core.so) beside them.
set_target_properties(kavo kavoctl kavo_core HaldenConfig PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS ${KAVO_PROGRAM_TARGETS}
  RUNTIME DESTINATION ${KAVO_INSTALL_DIR}
  LIBRARY DESTINATION ${KAVO_INSTALL_DIR})

set(KAVO_PROGRAM_FOLDER ${CMAKE_BINARY_DIR}/bin)
install(DIRECTORY ${KAVO_PROGRAM_FOLDER}/Images ${KAVO_PROGRAM_FOLDER}/MapData
  DESTINATION ${KAVO_INSTALL_DIR}
  PATTERN "*.RPT" EXCLUDE)
foreach(n 1 2 3 4 5)
  list(APPEND KAVO_SHIPPED_FILES ${KAVO_PROGRAM_FOLDER}/Alarm${n}.wav)
endforeach()
list(APPEND KAVO_SHIPPED_FILES ${KAVO_PROGRAM_FOLDER}/HaldenLANG_EN.txt ${KAVO_PROGRAM_FOLDER}/HaldenLANG_TW.txt)
install(FILES ${KAVO_SHIPPED_FILES} DESTINATION ${KAVO_INSTALL_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/cmake/Installed.txt DESTINATION ${KAVO_INSTALL_DIR})

# The commands on the path name the programs in the program folder, which
# the programs find through their own path (/proc/self/exe).
foreach(program kavo kavoctl)
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${program}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(REMOVE \"\${link}\")
    file(CREATE_LINK \"../${KAVO_INSTALL_DIR}/${program}\" \"\${link}\" SYMBOLIC)
    message(STATUS \"Installing: \${link}\")")
endforeach()
