# Runs the two dump programs into WORK, then gen-page-curves.mjs in MODE "write" or "check".
file(MAKE_DIRECTORY ${WORK}/dumps)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env HLV_DUMP_SCHEMA_PATH=${WORK}/dumps/schema.json
          HLV_DUMP_CURVES_PATH=${WORK}/dumps/curves.json
          HLV_DUMP_FX_LAYOUT_PATH=${WORK}/dumps/fx-layout.json ${DUMP}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "hlv-param-dump failed (${rc})")
endif()
execute_process(COMMAND ${PROBE} ${WORK}/dumps/probe.json RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "hlv-curve-probe failed (${rc})")
endif()
set(_check)
if(MODE STREQUAL "check")
  set(_check --check)
endif()
execute_process(
  COMMAND ${NODE} ${SCRIPT} --schema ${WORK}/dumps/schema.json --curves ${WORK}/dumps/curves.json
          --probe ${WORK}/dumps/probe.json --fx-layout ${WORK}/dumps/fx-layout.json --out ${OUT} ${_check}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the page's curve tables or fixtures differ from the native dumps")
endif()
