# Included by tests/CMakeLists.txt (include(${CMAKE_SOURCE_DIR}/tools/soak/tests.cmake)).
# The test command's share: every kept failing case replays, and a short soak plays
# fixed seeds (about a minute of processor time under the sanitizers).
set(krv_soak_env "SDL_VIDEO_DRIVER=offscreen;SDL_AUDIO_DRIVER=dummy")
file(GLOB krv_soak_cases CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/tools/soak_cases/*.case)
if(krv_soak_cases)
  add_test(NAME SoakKeptCasesReplay COMMAND krv_player ${KRV_STANDIN_DIR}/game --replay ${krv_soak_cases})
endif()
add_test(NAME SoakShortFixedSeeds
         COMMAND krv_player ${KRV_STANDIN_DIR}/game --seed 1 --runs 6 --sim-seconds 60
                 --cases ${CMAKE_BINARY_DIR}/soak_cases)
set_tests_properties(SoakShortFixedSeeds PROPERTIES TIMEOUT 600 ENVIRONMENT "${krv_soak_env}")
