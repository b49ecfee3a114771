# Untrusted page messages through the whole dispatch behind HandleWebMessage, in a plug-in
# object driven by the headless host with an editor open.
hlv_fuzz(fuzz_page_message SOURCES ${CMAKE_CURRENT_LIST_DIR}/page-message-fuzz.cpp LIBS hlv_plugin
         CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/page-message SEEDS page-message SECONDS 15)
