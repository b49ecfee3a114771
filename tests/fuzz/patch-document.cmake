# Untrusted patch documents through the reader and the apply path, and untrusted host state
# through the state-chunk reader, both into a real plug-in object.
hlv_fuzz(fuzz_patch_document SOURCES ${CMAKE_CURRENT_LIST_DIR}/patch-document-fuzz.cpp LIBS hlv_plugin
         CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/patch-document SEEDS patch-document SECONDS 15)
hlv_fuzz(fuzz_state_chunk SOURCES ${CMAKE_CURRENT_LIST_DIR}/state-chunk-fuzz.cpp LIBS hlv_plugin
         CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/state-chunk SEEDS state-chunk SECONDS 15)
