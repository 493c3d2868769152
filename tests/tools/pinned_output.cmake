# SPDX-License-Identifier: GPL-3.0-or-later
# Runs wavilo-export over a table of good and bad files, every kind of failure among them,
# and compares what it prints, byte for byte, with the output kept in data/pinned_*.txt.
# Run with -DEXPORT=<tool> -DDIR=<this folder>; -DRECORD=ON writes the expected files instead.
set(files
  ../data/small_ch2.csv ../data/small_lf.csv ../data/utf8_bom.csv ../data/utf16le.csv
  ../data/utf16be.csv ../data/five_lines.csv ../data/no_index.csv
  ../data/HDS242_wave_20240220_153007_042.CSV
  ../../examples/sine_1khz.CSV ../../examples/probe_10x.CSV ../../examples/square_ch2.CSV
  data/bad_sample.CSV data/bad_integer.CSV data/no_comma.CSV data/head_only.CSV
  data/long_token.CSV data/huge_values.CSV data/short_5_lines.CSV data/square_no_interval.CSV
  data/tiny_volts.CSV "data/no such file.CSV" data)

set(failed "")
foreach(mode json text)
  if(mode STREQUAL "json")
    set(options --json)
  else()
    set(options)
  endif()
  execute_process(COMMAND ${EXPORT} ${options} ${files}
                  WORKING_DIRECTORY ${DIR}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  set(got "exit ${status}\n--- stdout\n${out}--- stderr\n${err}")
  set(expected_file ${DIR}/data/pinned_${mode}.txt)
  if(RECORD)
    file(WRITE ${expected_file} "${got}")
  else()
    file(READ ${expected_file} expected)
    if(NOT got STREQUAL expected)
      file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/pinned_${mode}.got.txt "${got}")
      list(APPEND failed ${mode})
    endif()
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "output differs from data/pinned_<mode>.txt for: ${failed} "
                      "(what it printed is in pinned_<mode>.got.txt of the build folder)")
endif()
