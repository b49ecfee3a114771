# Writes OUT, a header naming the SHA-256 of the page file PAGE, unless it already names it.
# embedded-page.cpp includes it: the page enters the program by .incbin, which a compiler cache
# does not see, so without a text that changes with the page a cached object would carry the
# page of an earlier build.
# Arguments: -DPAGE=<page file> -DOUT=<header>
file(SHA256 ${PAGE} _hash)
set(_text "// The page embedded by embedded-page.cpp (written by page-stamp.cmake).\n#define HLV_PAGE_SHA256 \"${_hash}\"\n")
if(EXISTS ${OUT})
  file(READ ${OUT} _old)
  if(_old STREQUAL _text)
    return()
  endif()
endif()
file(WRITE ${OUT} "${_text}")
