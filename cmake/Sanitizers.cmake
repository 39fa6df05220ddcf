# TESSEL_SANITIZE builds the whole tree with sanitizers, in a build folder of
# its own (scripts/sanitize.sh makes build-asan and build-tsan):
#   address,undefined   AddressSanitizer + UndefinedBehaviorSanitizer
#   thread              ThreadSanitizer (cannot be combined with address)
# Nothing recovers from a report: the program stops with a non-zero code, so
# a test that trips a sanitizer fails.
set(TESSEL_SANITIZE "" CACHE STRING "Sanitizers to build with: address,undefined or thread (empty: none)")

# The Sanitize build type optimises lightly and keeps line tables only, which
# builds faster than RelWithDebInfo while reports still name file and line.
# Assertions stay on (no NDEBUG).
# (Enabling a language already made these entries, empty, for a build type
# it does not know.)
foreach(_lang C CXX)
  if(NOT CMAKE_${_lang}_FLAGS_SANITIZE)
    set(CMAKE_${_lang}_FLAGS_SANITIZE "-O1 -g1" CACHE STRING "${_lang} flags of the Sanitize build type" FORCE)
  endif()
endforeach()

if(NOT TESSEL_SANITIZE)
  return()
endif()
if(TESSEL_BUILD_FUZZERS)
  message(FATAL_ERROR "TESSEL_SANITIZE and TESSEL_BUILD_FUZZERS are separate builds (the fuzzers bring their own sanitizers)")
endif()
string(REPLACE "," ";" _tessel_sanitizers "${TESSEL_SANITIZE}")
foreach(_sanitizer IN LISTS _tessel_sanitizers)
  if(NOT _sanitizer MATCHES "^(address|undefined|thread)$")
    message(FATAL_ERROR "TESSEL_SANITIZE: unknown sanitizer '${_sanitizer}' (address, undefined, thread)")
  endif()
endforeach()
if("thread" IN_LIST _tessel_sanitizers AND "address" IN_LIST _tessel_sanitizers)
  message(FATAL_ERROR "TESSEL_SANITIZE: thread and address cannot be combined")
endif()

add_compile_options(-fsanitize=${TESSEL_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_link_options(-fsanitize=${TESSEL_SANITIZE})
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 15
   AND "undefined" IN_LIST _tessel_sanitizers)
  message(WARNING "clang 14 cannot compile backend/server/http_engine.cpp under UndefinedBehaviorSanitizer; build with GCC")
endif()
message(STATUS "Sanitizers: ${TESSEL_SANITIZE}")
