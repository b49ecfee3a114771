// Stepping through the library by MIDI: which patch is the neighbour of the current one. In the
// browser's navigation scope when it holds the current patch, otherwise inside the current
// patch's folder. Pure functions over page paths.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace hlv {

// One patch of the listing that stepping walks.
struct ListingRecord {
    std::string path; // page path: library-relative with '/', or "builtin:init"
    std::string name;
    bool isBuiltin = false;
    bool operator==(const ListingRecord&) const = default;
};

using LibraryListing = std::vector<ListingRecord>;

// The records of a listing array in its order: "path" and "name" texts (empty when missing or
// not text), "isBuiltin" (false unless true). Elements that are no object, or have no path,
// are dropped.
LibraryListing EntriesFromJson(const nlohmann::json& listing);

// The text before the last '/' or '\'; empty when there is none.
std::string_view FolderOf(std::string_view path);

// The neighbour `delta` steps away, wrapping, in `scope` (duplicates and, unless the listing
// is empty, paths the listing does not hold are skipped). Falls back to the folder rule when
// the scope is empty or lacks the current patch; empty when there is no step to make.
std::string FindNeighbourPatch(const std::vector<std::string>& scope, const LibraryListing& listing,
                               const std::string& current, long long delta);
// The neighbour among the listing's patches in the current patch's folder, files ordered by
// name (ASCII letters compared lower-case, then by path), the built-in Init last.
std::string FindNeighbourInFolder(const LibraryListing& listing, const std::string& current, long long delta);

} // namespace hlv
