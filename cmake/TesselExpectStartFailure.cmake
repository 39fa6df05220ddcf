# Runs PROGRAM (through EMULATOR when cross-compiled) and passes when it ends
# with a non-zero code having printed EXPECTED: a start-up failure that is
# reported, not a hang, a crash or a silent exit.
#   cmake -DPROGRAM=… [-DEMULATOR=…] -DEXPECTED=… -P TesselExpectStartFailure.cmake
execute_process(COMMAND ${EMULATOR} ${PROGRAM}
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
message(STATUS "exit: ${code}\nstdout: ${out}\nstderr: ${err}")
if(code STREQUAL "0" OR NOT code MATCHES "^[0-9]+$")
  message(FATAL_ERROR "expected a non-zero exit code, got '${code}'")
endif()
string(FIND "${out}${err}" "${EXPECTED}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "expected the output to say: ${EXPECTED}")
endif()
