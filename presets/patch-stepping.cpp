// Patch stepping; see patch-stepping.h.
#include "presets/patch-stepping.h"

#include <algorithm>
#include <unordered_set>

namespace hlv {

namespace {

std::string TextMember(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

unsigned char LowerAscii(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

// Byte-wise with ASCII letters lower-cased; a prefix first. <0, 0 or >0.
int CompareFolded(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = LowerAscii(static_cast<unsigned char>(a[i]));
        const unsigned char y = LowerAscii(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// ((delta + index) mod n + n) mod n, without overflow for any delta.
std::size_t Wrap(long long delta, std::size_t index, std::size_t n) {
    const long long size = static_cast<long long>(n);
    const long long step = ((delta % size) + static_cast<long long>(index)) % size;
    return static_cast<std::size_t>((step + size) % size);
}

} // namespace

LibraryListing EntriesFromJson(const nlohmann::json& listing) {
    LibraryListing records;
    if (!listing.is_array()) return records;
    for (const auto& element : listing) {
        if (!element.is_object()) continue;
        ListingRecord r{TextMember(element, "path"), TextMember(element, "name"), false};
        const auto builtin = element.find("isBuiltin");
        r.isBuiltin = builtin != element.end() && builtin->is_boolean() && builtin->get<bool>();
        if (!r.path.empty()) records.push_back(std::move(r));
    }
    return records;
}

std::string_view FolderOf(std::string_view path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string FindNeighbourPatch(const std::vector<std::string>& scope, const LibraryListing& listing,
                               const std::string& current, long long delta) {
    if (scope.empty() || current.empty() || delta == 0) return FindNeighbourInFolder(listing, current, delta);
    std::unordered_set<std::string_view> known;
    known.reserve(listing.size());
    for (const auto& r : listing)
        known.insert(r.path);
    std::vector<const std::string*> candidates;
    std::unordered_set<std::string_view> seen;
    seen.reserve(scope.size());
    std::size_t index = 0;
    bool found = false;
    for (const std::string& p : scope) {
        if (!known.empty() && !known.contains(p)) continue;
        if (!seen.insert(p).second) continue;
        if (p == current) {
            index = candidates.size();
            found = true;
        }
        candidates.push_back(&p);
    }
    if (!found) return FindNeighbourInFolder(listing, current, delta);
    if (candidates.size() < 2) return {};
    return *candidates[Wrap(delta, index, candidates.size())];
}

std::string FindNeighbourInFolder(const LibraryListing& listing, const std::string& current,
                                  long long delta) {
    if (current.empty() || listing.empty() || delta == 0) return {};
    const std::string_view folder = FolderOf(current);
    std::vector<const ListingRecord*> group;
    for (const auto& r : listing) {
        if (FolderOf(r.path) == folder) group.push_back(&r);
    }
    std::sort(group.begin(), group.end(), [](const ListingRecord* a, const ListingRecord* b) {
        if (a->isBuiltin != b->isBuiltin) return !a->isBuiltin;
        const int byName = CompareFolded(a->name, b->name);
        return byName != 0 ? byName < 0 : a->path < b->path;
    });
    const auto it =
        std::find_if(group.begin(), group.end(), [&](const ListingRecord* r) { return r->path == current; });
    if (it == group.end() || group.size() < 2) return {};
    return group[Wrap(delta, static_cast<std::size_t>(it - group.begin()), group.size())]->path;
}

} // namespace hlv
