hlv_fuzz(fuzz_base64 SOURCES ${CMAKE_CURRENT_LIST_DIR}/base64-fuzz.cpp LIBS hlv_core
         CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/base64 SEEDS base64 SECONDS 15)
