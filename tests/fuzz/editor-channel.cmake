# What the other end of the editor channel sends, as bytes, into both ends: the plug-in's side
# (from a helper that may be crashed or foreign) and the helper's side.
hlv_fuzz(fuzz_editor_channel SOURCES ${CMAKE_CURRENT_LIST_DIR}/editor-channel-fuzz.cpp LIBS hlv_platform
         CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/editor-channel SECONDS 15)
