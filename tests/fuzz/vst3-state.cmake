# Untrusted host state through the VST3 wrapper's setState, from host streams that read in
# pieces and over-report what they read. Only where the VST3 layer is built.
if(TARGET hlv_vst3)
  hlv_fuzz(fuzz_vst3_state SOURCES ${CMAKE_CURRENT_LIST_DIR}/vst3-state-fuzz.cpp LIBS hlv_vst3
           CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/vst3-state SECONDS 15)
endif()
