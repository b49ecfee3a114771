// The box that tells the user the desktop's opener found no program for something the editor
// asked it to open: what was not opened, its path or address, and what to set up instead.
#pragma once

#include <string>
#include <string_view>

namespace hlv {

enum class OpenedThing { kManualPdf, kWebPage, kLibraryFolder };

// The box's text in the page's language ("ja..." Japanese, else English), naming `target`.
std::string NotOpenedText(OpenedThing what, std::string_view language, const std::string& target);

} // namespace hlv
