# cmake -DCHROMIUM=... -DINPUT=<page.html> -DOUTPUT=<file.pdf> -DWORK=<folder> -P print-pdf.cmake
# Prints one page of the manual with headless Chromium in a fresh profile (the flags of the
# page tests: no network, no first-run or background work) and fails unless a PDF came out.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
get_filename_component(_out_dir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${_out_dir})
set(_tmp ${WORK}/out.pdf)
execute_process(
  COMMAND ${CHROMIUM} --headless --no-sandbox --disable-gpu --disable-quic --no-first-run
          --disable-background-networking --disable-component-update --disable-sync
          --user-data-dir=${WORK}/profile --no-pdf-header-footer --generate-pdf-document-outline
          --print-to-pdf=${_tmp} file://${INPUT}
  RESULT_VARIABLE _rc OUTPUT_VARIABLE _log ERROR_VARIABLE _log TIMEOUT 300)
set(_head "") # the first bytes in hexadecimal; a PDF starts with %PDF-
if(EXISTS ${_tmp})
  file(READ ${_tmp} _head LIMIT 5 HEX)
endif()
if(NOT _rc EQUAL 0 OR NOT _head STREQUAL "255044462d")
  message(FATAL_ERROR "Chromium did not print ${INPUT} (exit ${_rc}):\n${_log}")
endif()
file(RENAME ${_tmp} ${OUTPUT})
file(REMOVE_RECURSE ${WORK})
