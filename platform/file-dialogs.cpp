// The rules all file dialog back ends share; see file-dialogs.h.
#include "platform/file-dialogs.h"

#include <algorithm>
#include <cctype>

namespace hlv::platform {

namespace fs = std::filesystem;

namespace {

// Each row is one dialog kind, found by its kind number as the row's index, so the rows' order is
// what ties a kind number to its filter and extension.
struct KindRow {
    const char* filterName;
    const char* pattern;
    const char* extension; // without the dot
};

constexpr KindRow kKinds[] = {
    {"Halvora Patch (*.hvp)", "*.hvp", "hvp"},
    {"Halvora Tone (*.hvt)", "*.hvt", "hvt"},
    {"MKS-80 Dump (*.mid;*.syx)", "*.mid;*.midi;*.syx", "mid"},
    {"Halvora MIDI Map (*.hvm)", "*.hvm", "hvm"},
};

// Out-of-range kinds, such as the -1 the scripted folder calls record, give null: such a kind then
// gets only the "All Files" filter and no default extension.
const KindRow* Row(int kind) {
    return kind >= 0 && kind < static_cast<int>(std::size(kKinds)) ? &kKinds[kind] : nullptr;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// A file-type extension: ".txt", ".mid", ".hvp"; not ".2" or ". Pad".
bool IsFileTypeExtension(std::string_view ext) {
    // One to five characters after the dot, all letters or digits with at least one letter: ".v2"
    // passes, ".2" fails on having no letter, ". Pad" fails on the space, ".backup" fails on
    // length.
    if (ext.size() < 2 || ext.size() > 6 || ext[0] != '.') return false;
    bool letter = false;
    for (const char c : ext.substr(1)) {
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u)) return false;
        letter = letter || std::isalpha(u);
    }
    return letter;
}

} // namespace

// The kind's own filter comes first, so the GTK chooser selects it; "All Files" is added for every
// kind.
std::vector<DialogFilter> DialogFilters(int kind) {
    std::vector<DialogFilter> filters;
    if (const KindRow* row = Row(kind)) filters.push_back({row->filterName, row->pattern});
    filters.push_back({"All Files (*.*)", "*.*"});
    return filters;
}

std::string DialogDefaultExtension(int kind) {
    const KindRow* row = Row(kind);
    return row != nullptr ? row->extension : "";
}

// Dropping '/' and NUL keeps the suggested name a single file name; the extension is compared
// case-insensitively, so for kind 0 "Bass.HVP" stays as it is while "Bass" becomes "Bass.hvp".
std::string DefaultDialogFileName(int kind, std::string_view name) {
    std::string base;
    for (const char c : name) {
        if (c != '/' && c != '\0') base += c;
    }
    if (base.empty()) base = "Init";
    const std::string ext = DialogDefaultExtension(kind);
    if (ext.empty()) return base;
    const std::string dotted = "." + ext;
    const std::string lower = Lower(base);
    if (lower.size() < dotted.size() ||
        lower.compare(lower.size() - dotted.size(), dotted.size(), dotted) != 0)
        base += dotted;
    return base;
}

// Each letter becomes a bracket of both cases, so "*.hvp" becomes "*.[hH][vV][pP]"; digits and
// glob signs stay unchanged.
std::string CaseInsensitivePattern(std::string_view pattern) {
    std::string out;
    for (const char c : pattern) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalpha(u)) {
            out += '[';
            out += static_cast<char>(std::tolower(u));
            out += static_cast<char>(std::toupper(u));
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

// "Pad 1.5" has the extension ".5", which is no file type, so kind 0 gives "Pad 1.5.hvp";
// "Lead.v2" counts as typed and is returned unchanged.
fs::path WithDefaultExtension(const fs::path& chosen, int kind) {
    const std::string ext = DialogDefaultExtension(kind);
    if (ext.empty() || IsFileTypeExtension(chosen.extension().string())) return chosen;
    fs::path out = chosen;
    out += "." + ext;
    return out;
}

std::string DialogFailureText(const DialogResult& result) {
    if (result.outcome == DialogOutcome::kUnanswered)
        return "The file dialog stopped answering and was closed, so nothing was saved or opened: " +
               result.error;
    return "The file dialog could not be opened: " + result.error;
}

// Only one dialog runs at a time: a second request fails at once while mOpen stays set, so every
// accepted request must reach Finish or all later dialogs are refused.
bool FileDialogs::Refuse(const DialogDone& done) {
    if (!mOpen) {
        mOpen = true;
        return false;
    }
    done({DialogOutcome::kFailed, {}, kAnotherDialogOpen});
    return true;
}

// mOpen is cleared before `done` runs, so `done` may open the next dialog.
void FileDialogs::Finish(const DialogDone& done, DialogResult result) {
    mOpen = false;
    done(std::move(result));
}

void FileDialogs::ShowFileDialog(const FileDialogRequest& request, DialogDone done) {
    if (Refuse(done)) return;
    FileDialogRequest shown = request;
    std::error_code ec;
    // A folder that is gone opens the chooser at its default place instead; the error_code
    // overload keeps a failed check from throwing.
    if (!shown.initialFolder.empty() && !fs::is_directory(shown.initialFolder, ec))
        shown.initialFolder.clear();
    RunFileChooser(shown, [this, request, done = std::move(done)](DialogResult result) {
        if (request.mode == DialogMode::kSave && result.Chosen()) {
            FinishSave(request, done, std::move(result));
        } else {
            Finish(done, std::move(result));
        }
    });
}

void FileDialogs::FinishSave(const FileDialogRequest& request, const DialogDone& done, DialogResult result) {
    const fs::path confirmed = result.Path();
    // The written name can differ from the one the dialog confirmed, through the added extension
    // or `finalName`, so the overwrite question is asked again only for a different name that
    // exists.
    fs::path final = WithDefaultExtension(confirmed, request.kind);
    if (request.finalName) final = request.finalName(final);
    result.paths = {final};
    // The dialog asked about the name it returned; the name written may be another file.
    std::error_code ec;
    // symlink_status makes a dangling link count as an existing file to be asked about.
    if (final == confirmed || !fs::exists(fs::symlink_status(final, ec))) {
        Finish(done, std::move(result));
        return;
    }
    // Declining the replacement reports a cancel, not the chosen path.
    ConfirmReplace(request.owner, final, [this, done, result](bool replace) {
        Finish(done, replace ? result : DialogResult{DialogOutcome::kCancelled, {}, {}});
    });
}

void FileDialogs::ShowMultiFileDialog(const NativeWindow& owner, int kind, const fs::path& initialFolder,
                                      DialogDone done) {
    if (Refuse(done)) return;
    std::error_code ec;
    RunMultiFileChooser(owner, kind, fs::is_directory(initialFolder, ec) ? initialFolder : fs::path(),
                        [this, done = std::move(done)](DialogResult result) {
                            // Sorting makes the order of the paths independent of the chooser; an
                            // accepted answer with no paths is reported as a cancel.
                            std::sort(result.paths.begin(), result.paths.end());
                            if (result.outcome == DialogOutcome::kChosen && result.paths.empty())
                                result.outcome = DialogOutcome::kCancelled;
                            Finish(done, std::move(result));
                        });
}

void FileDialogs::ShowFolderDialog(const NativeWindow& owner, const fs::path& initialFolder,
                                   const std::string& title, DialogDone done) {
    if (Refuse(done)) return;
    std::error_code ec;
    RunFolderChooser(
        owner, fs::is_directory(initialFolder, ec) ? initialFolder : fs::path(), title,
        [this, done = std::move(done)](DialogResult result) { Finish(done, std::move(result)); });
}

} // namespace hlv::platform
