# tessel_add_fuzz_targets(<library> [PREFIX <prefix>] SOURCES <fuzz_*.cpp>...)
#
# With TESSEL_BUILD_FUZZERS (the clang fuzz build, scripts/fuzz.sh) each
# source becomes a libFuzzer program <prefix><name>. Otherwise each is linked
# with a plain driver that replays its committed corpus (<folder of the
# source>/corpus/<name>/) as a CTest test, so the fuzzers' property checks run
# on every test run. New findings of a fuzzing session go into that folder.
function(tessel_add_fuzz_targets library)
  # The Windows build runs its own suites under Wine.
  if(WIN32)
    return()
  endif()
  cmake_parse_arguments(FUZZ "" "PREFIX" "SOURCES" ${ARGN})
  # One target builds every replay (scripts/sanitize.sh asks for it).
  if(NOT TESSEL_BUILD_FUZZERS AND NOT TARGET tessel_fuzz_replays)
    add_custom_target(tessel_fuzz_replays)
  endif()
  foreach(source ${FUZZ_SOURCES})
    get_filename_component(name ${source} NAME_WE)
    if(TESSEL_BUILD_FUZZERS)
      add_executable(${FUZZ_PREFIX}${name} ${source})
      target_link_options(${FUZZ_PREFIX}${name} PRIVATE -fsanitize=fuzzer)
      target_link_libraries(${FUZZ_PREFIX}${name} PRIVATE ${library})
      continue()
    endif()
    get_filename_component(folder ${source} DIRECTORY)
    set(target ${FUZZ_PREFIX}${name}_replay)
    add_executable(${target} ${source} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/fuzz_replay_main.cpp)
    target_link_libraries(${target} PRIVATE ${library})
    add_test(NAME fuzz_replay.${FUZZ_PREFIX}${name} COMMAND ${target} ${folder}/corpus/${name})
    add_dependencies(tessel_fuzz_replays ${target})
  endforeach()
endfunction()
