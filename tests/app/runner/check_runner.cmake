# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the probe's classes in one process: the throw must fail only its own function, and
# the crash in a later class must end the process at once instead of looping in Qt's handler.
execute_process(COMMAND "${PROBE}" TIMEOUT 60 RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE out)
message("${out}")
if(status MATCHES "timeout")
  message(FATAL_ERROR "the probe did not end: ${status}")
endif()
if(status EQUAL 0)
  message(FATAL_ERROR "a throwing and a crashing test passed")
endif()
foreach(expected IN ITEMS
        "PASS   : ThrowingTest::runsBeforeTheThrow()"
        "the reader gave up on line 7"
        "PASS   : ThrowingTest::runsAfterTheThrow()")
  string(FIND "${out}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "missing from the output: ${expected}")
  endif()
endforeach()
string(REGEX MATCHALL "Received signal" handled "${out}")
list(LENGTH handled times)
if(times GREATER 1)
  message(FATAL_ERROR "the crash was handled ${times} times")
endif()
