# Included by tests/CMakeLists.txt (include(${CMAKE_SOURCE_DIR}/tools/soak/tests.cmake)).
# The test command's share: every kept failing case replays, and a short soak plays
# two fixed seeds for two simulated minutes each. The work is bounded by simulated time
# alone (about 15 s of processor time in a normal build, 60 s under ASan+UBSan); the
# time limit is far above that, for a busy machine.
set(krv_soak_env "SDL_VIDEO_DRIVER=offscreen;SDL_AUDIO_DRIVER=dummy")
file(GLOB krv_soak_cases CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/tools/soak_cases/*.case)
if(krv_soak_cases)
  add_test(NAME SoakKeptCasesReplay COMMAND krv_player ${KRV_STANDIN_DIR}/game --replay ${krv_soak_cases})
  set_tests_properties(SoakKeptCasesReplay PROPERTIES TIMEOUT 900 ENVIRONMENT "${krv_soak_env}")
endif()
add_test(NAME SoakShortFixedSeeds
         COMMAND krv_player ${KRV_STANDIN_DIR}/game --seed 1 --runs 2 --sim-seconds 120
                 --cases ${CMAKE_BINARY_DIR}/soak_cases)
set_tests_properties(SoakShortFixedSeeds PROPERTIES TIMEOUT 900 ENVIRONMENT "${krv_soak_env}")
# The invariants' own tests (tests/tools/invariants_test.cpp) link the checker.
if(TARGET krv_tests_tools)
  target_sources(krv_tests_tools PRIVATE ${CMAKE_SOURCE_DIR}/tools/soak/invariants.cpp)
endif()
