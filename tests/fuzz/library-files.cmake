# Untrusted bytes as the preferences file, a patch file taking tags and the summary cache file.
hlv_fuzz(fuzz_library_files SOURCES ${CMAKE_CURRENT_LIST_DIR}/library-files-fuzz.cpp LIBS hlv_editor hlv_presets
         CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/library-files SEEDS library-files SECONDS 15)
