// hlv-library: the preset library as the program sees it, from the command line.
//   hlv-library scan [ROOT]   lists the library at ROOT (default: the user's library folder,
//                             not created) through the summary cache in the local data folder.
// Prints {"cache": path, "filesRead": n, "listing": [...]} and exits 0; 2 on a usage error.
#include "core/files.h"
#include "presets/library-folder.h"
#include "presets/library-scan.h"
#include "presets/summary-cache.h"

#include <cstdio>
#include <string_view>

namespace {

int Usage() {
    std::fputs("usage: hlv-library scan [ROOT]\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || std::string_view(argv[1]) != "scan") return Usage();
    const std::filesystem::path root = argc == 3 ? std::filesystem::path(argv[2]) : hlv::LibraryFolderPath();
    hlv::LibraryScanStats stats;
    nlohmann::json listing = hlv::ScanPresetLibrary(root, &stats);
    const nlohmann::json out = {{"cache", hlv::PathToUtf8(hlv::SummaryCachePath())},
                                {"filesRead", stats.filesRead},
                                {"listing", std::move(listing)}};
    std::fputs(hlv::DumpJsonPretty(out).c_str(), stdout);
    return 0;
}
