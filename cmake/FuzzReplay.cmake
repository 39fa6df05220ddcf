# tessel_add_fuzz_replays(<library> [PREFIX <prefix>] SOURCES <fuzz_*.cpp>...)
#
# In the normal build each fuzz target is also linked with a plain driver that
# replays its committed corpus (<folder of the source>/corpus/<target>/) as a
# CTest test, so the fuzzers' property checks run on every test run. New
# findings of a fuzzing session go into that folder.
function(tessel_add_fuzz_replays library)
  # The Windows build runs its own suites under Wine.
  if(WIN32)
    return()
  endif()
  cmake_parse_arguments(REPLAY "" "PREFIX" "SOURCES" ${ARGN})
  # One target builds every replay (scripts/sanitize.sh asks for it).
  if(NOT TARGET tessel_fuzz_replays)
    add_custom_target(tessel_fuzz_replays)
  endif()
  foreach(source ${REPLAY_SOURCES})
    get_filename_component(name ${source} NAME_WE)
    get_filename_component(folder ${source} DIRECTORY)
    set(target ${REPLAY_PREFIX}${name}_replay)
    add_executable(${target} ${source} ${CMAKE_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
    target_link_libraries(${target} PRIVATE ${library})
    add_test(NAME fuzz_replay.${REPLAY_PREFIX}${name} COMMAND ${target} ${folder}/corpus/${name})
    add_dependencies(tessel_fuzz_replays ${target})
  endforeach()
endfunction()
