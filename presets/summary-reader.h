// The summary of a patch text read as a stream: the text is checked as the JSON parser checks
// it (with the size and depth limits of every outside text and the patch value cap, so a file
// is listed exactly when it loads), but only the few members a summary needs are kept, so a
// summary costs one read buffer and a tag list whatever the size of the file, instead of a
// whole document tree.
#pragma once

#include "presets/patch-summary.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace hlv {

inline constexpr std::size_t kSummaryReadBytes = 64 * 1024; // one read of a patch file

// What ExtractPatchSummary gives for the parsed text when it is a patch document; none when
// the text is over the limits, is not JSON or is no patch document.
std::optional<PatchSummary> SummaryOfPatchText(std::string_view text);
// The same for the rest of an open file, read kSummaryReadBytes at a time; none when reading
// fails.
std::optional<PatchSummary> SummaryOfPatchFile(int fd);

} // namespace hlv
