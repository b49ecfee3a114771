# Untrusted text through the limited JSON parser, checked against the JSON library's own parse.
hlv_fuzz(fuzz_json_limits SOURCES ${CMAKE_CURRENT_LIST_DIR}/json-limits-fuzz.cpp LIBS hlv_core
         CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/json-limits SEEDS json-limits SECONDS 15)
