# Random frames into the MKS-80 parsers and the dump-file writer.
hlv_fuzz(fuzz_mks80_codec SOURCES ${CMAKE_CURRENT_LIST_DIR}/mks80-codec-fuzz.cpp LIBS hlv_midi
         CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/mks80-codec SEEDS mks80-codec SECONDS 20)
