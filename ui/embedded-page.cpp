// Embeds the built page file (HLV_PAGE_FILE, a string literal path) into read-only data.
#include "ui/embedded-page.h"

// The page's hash: the object changes with the page also where a compiler cache decides
// whether to compile (it does not read the file .incbin takes in).
#include "page-stamp.h"

#ifndef HLV_PAGE_FILE
#error "HLV_PAGE_FILE must name the page file to embed"
#endif

extern "C" {
__attribute__((visibility("hidden"))) extern const char hlv_embedded_page_begin[];
__attribute__((visibility("hidden"))) extern const char hlv_embedded_page_end[];
}

// The page bytes sit between the two labels; a NUL after the end keeps the data usable as a
// C string without changing the view's size.
asm(".pushsection .rodata.hlv_embedded_page, \"a\", @progbits\n"
    ".balign 16\n"
    ".globl hlv_embedded_page_begin\n"
    ".hidden hlv_embedded_page_begin\n"
    "hlv_embedded_page_begin:\n"
    ".incbin \"" HLV_PAGE_FILE "\"\n"
    ".globl hlv_embedded_page_end\n"
    ".hidden hlv_embedded_page_end\n"
    "hlv_embedded_page_end:\n"
    ".byte 0\n"
    ".popsection\n");

namespace hlv {

namespace {
[[maybe_unused]] constexpr char kEmbeddedPageSha256[] = HLV_PAGE_SHA256;
} // namespace

std::string_view FindEmbeddedPage() {
  return {hlv_embedded_page_begin, static_cast<std::size_t>(hlv_embedded_page_end - hlv_embedded_page_begin)};
}

}  // namespace hlv
