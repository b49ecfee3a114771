// Every factory patch plays its family's test phrase, the notes of its family's range, held
// notes (C4, then C2 and C5) and a C4-E4-G4 held for 4 s through the headless host. The
// phrase: finite, not silent, not clipping, silent again within 8 s of the last note-off (a
// patch left on Hold or an endless feedback loop fails), and at the loudness the level table
// set; no note of the range and no held note above -0.5 dBFS; the held triad, where three
// voices sum and a slow sweep reaches its top, not clipping either. Phrase and held notes
// together: the character of the family (a bass speaks at once and stays low, a mallet dies
// away, a pad swells in). Pressure does what the patch shows: a noticeable opening of the
// filter, or a vibrato from LFO-2, and LFO-2 keeps its Init settings where it cannot be heard.
// And no two patches sound alike: the fingerprints of their held notes lie at least 2 dB
// apart, pair by pair.
//
// A case per thirty patches of a folder, so each stays short and ctest can share them out.
// The held notes of a case are kept in a file beside the test, keyed by the patches' texts
// and this program's build: each is rendered once, by whichever of the case's tests comes
// first, the others waiting on the file's lock. The pair test of a case stores its own held
// notes before it compares them with every other case's stored ones, so of any two cases
// whose pair tests run, the later one sees the other's: no test waits for another to finish.
#include "presets/factory-presets.h"
#include "presets/patch-document.h"
#include "tools/offline-render/held-note.h"
#include "tools/offline-render/patch-phrase.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace hlv {
namespace {

// The band around the level table's target, -20 dBFS RMS over the phrase. A patch may sit
// below it only where its level is at a limit: its peak at the -1.5 dBFS the table allows (a
// struck bell's crest), or its gain at the +12 dB top of "patch.volume"; and even then within
// 3 dB of the library's level, so that stepping through the library no patch drops away.
constexpr double kLoudest = -19.0;
constexpr double kQuietest = -21.0;
constexpr double kQuietestAtALimit = -23.0;
constexpr double kPeakLimited = -2.0;
constexpr double kTopGain = 12.0;
constexpr double kCeiling = -1.0;
constexpr double kAnyNoteCeiling = -0.5; // a note of the range, or a held note
constexpr double kAudible = -40.0;

// Pressure that a player notices: the filter it opens changes the held note at least as much
// as two patches differ (the fingerprint's 2 dB), and a vibrato from LFO-2 swings at least
// half a semitone (2 x sensitivity semitones at full pressure).
constexpr double kTouchNoticedDb = 2.0;
constexpr double kLeastVibratoSemitones = 0.5;

// Two patches closer than this, in mean dB over the held note's audible cells, are twins by
// ear: moving one cutoff by 0.05 of its travel already makes about 2 dB.
constexpr double kTwinsBelowDb = 2.0;

// What a family's patches must do. Attack: seconds from the held note's note-on until it is
// within 6 dB of its held level. Decay: its level 2 s after the note-on against its loudest
// moment. Centroid: over the phrase, in the family's own register. Strikes: how often the held
// note sounds again by itself in 2.5 s. kAnyValue (or 0 strikes) checks nothing.
constexpr double kAnyValue = std::numeric_limits<double>::quiet_NaN();

struct FamilyCharacter {
    const char* family;
    double attackAtMost, attackAtLeast;
    double decayAtMost, decayAtLeast;
    double centroidFrom, centroidTo;
    int strikesAtLeast;
};

// clang-format off
constexpr FamilyCharacter kFamilyCharacters[] = {
    // family          attack: at most, at least  decay: at most, at least  centroid Hz    strikes
    {"Bass",           0.03,       kAnyValue,  kAnyValue,  kAnyValue,  40,   400,    0}, // speaks at once, low
    {"Brass & Poly",   0.15,       kAnyValue,  kAnyValue,  -15,        300,  2000,   0}, // bites soon, holds
    {"Keyboard",       0.04,       kAnyValue,  kAnyValue,  kAnyValue,  200,  3000,   0}, // speaks at the key
    {"Lead",           0.05,       kAnyValue,  kAnyValue,  -12,        400,  4500,   0}, // speaks, holds while held
    {"Mallet & Bell",  0.02,       kAnyValue,  -20,        kAnyValue,  400,  4000,   0}, // struck, dies away
    {"Pad & Strings",  kAnyValue,  0.08,       kAnyValue,  -10,        200,  1500,   0}, // swells in, holds
    {"Percussion",     0.02,       kAnyValue,  -40,        kAnyValue,  150,  16000,  0}, // hits and ends
    {"SE & Perc",      kAnyValue,  kAnyValue,  kAnyValue,  kAnyValue,  150,  10000,  0},
    {"Seq & Arp",      kAnyValue,  kAnyValue,  kAnyValue,  kAnyValue,  150,  5000,   3}, // a held key pulses
    {"Woodwinds",      0.12,       kAnyValue,  kAnyValue,  -9,         650,  3000,   0}, // breathes in, not a sine
};
// clang-format on

const FamilyCharacter* FamilyCharacterOf(const std::string& family) {
    for (const FamilyCharacter& c : kFamilyCharacters)
        if (family == c.family) return &c;
    return nullptr;
}

struct LevelRow {
    std::string family; // whose phrase measures the patch, and whose character it must have
    double gainDb = 0.0;
};

// path -> its row of the level table.
const std::map<std::string, LevelRow>& Families() {
    static const std::map<std::string, LevelRow> families = [] {
        std::map<std::string, LevelRow> rows;
        std::ifstream in(HLV_FACTORY_LEVELS);
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            const auto tab1 = line.find('\t');
            const auto tab2 = line.find('\t', tab1 + 1);
            if (tab1 == std::string::npos || tab2 == std::string::npos) continue;
            rows[line.substr(tab2 + 1)] = {line.substr(tab1 + 1, tab2 - tab1 - 1), std::stod(line.substr(0, tab1))};
        }
        return rows;
    }();
    return families;
}

// A case is one folder's patches, thirty at a time: "FOLDER#K" holds the K-th thirty.
constexpr std::size_t kPatchesPerCase = 30;

std::string Folder(const std::string& path) { return path.substr(0, path.rfind('/')); }

std::vector<std::string> Cases() {
    std::map<std::string, std::size_t> counts;
    for (const auto& row : kFactoryPresets)
        if (std::string_view(row.path).ends_with(".hvp")) ++counts[Folder(row.path)];
    std::vector<std::string> cases;
    for (const auto& [folder, count] : counts)
        for (std::size_t k = 0; k * kPatchesPerCase < count; ++k) cases.push_back(folder + "#" + std::to_string(k));
    return cases;
}

std::vector<const FactoryPresetFile*> PatchesOfCase(const std::string& testCase) {
    const std::string folder = testCase.substr(0, testCase.rfind('#'));
    const std::size_t chunk = std::stoul(testCase.substr(testCase.rfind('#') + 1));
    std::vector<const FactoryPresetFile*> rows;
    std::size_t n = 0;
    for (const auto& row : kFactoryPresets) {
        const std::string path = row.path;
        if (Folder(path) != folder || !path.ends_with(".hvp")) continue;
        if (n++ / kPatchesPerCase == chunk) rows.push_back(&row);
    }
    return rows;
}

std::string CaseFileName(const std::string& testCase) {
    std::string name;
    for (const char c : testCase)
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
        else if (c == '/' || c == '#') name += '_';
    return name;
}

// ---- The held notes of a case, rendered once and kept in a file ----

std::uint64_t HeldNotesHash(std::uint64_t h, const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

// The patches' texts and this program's size and time stamp: a new library or a rebuilt
// engine renders afresh.
std::uint64_t HeldNotesKey(const std::vector<const FactoryPresetFile*>& rows) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (const FactoryPresetFile* row : rows) h = HeldNotesHash(h, row->text, std::strlen(row->text) + 1);
    struct stat self {};
    if (::stat("/proc/self/exe", &self) == 0) {
        h = HeldNotesHash(h, &self.st_size, sizeof self.st_size);
        h = HeldNotesHash(h, &self.st_mtim, sizeof self.st_mtim);
    }
    return h;
}

template <class T> void HeldNotesPut(std::string& out, const T& v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }
template <class T> bool HeldNotesTake(const std::string& in, std::size_t& at, T& v) {
    if (at + sizeof v > in.size()) return false;
    std::memcpy(&v, in.data() + at, sizeof v);
    at += sizeof v;
    return true;
}

std::string EncodeHeldNotes(std::uint64_t key, const std::vector<tools::HeldNoteSound>& sounds) {
    std::string out;
    HeldNotesPut(out, key);
    HeldNotesPut(out, static_cast<std::uint32_t>(sounds.size()));
    for (const tools::HeldNoteSound& s : sounds) {
        HeldNotesPut(out, static_cast<std::uint8_t>(s.finite ? 1 : 0));
        HeldNotesPut(out, s.attackSeconds);
        HeldNotesPut(out, s.decayDb);
        HeldNotesPut(out, static_cast<std::int32_t>(s.strikes));
        HeldNotesPut(out, s.peakDbfs);
        HeldNotesPut(out, static_cast<std::uint8_t>((s.touches ? 1 : 0) | (s.touchHeard ? 2 : 0)));
        HeldNotesPut(out, s.touchDb);
        HeldNotesPut(out, static_cast<std::uint32_t>(s.fingerprint.size()));
        out.append(reinterpret_cast<const char*>(s.fingerprint.data()), s.fingerprint.size() * sizeof(float));
    }
    return out;
}

bool DecodeHeldNotes(const std::string& in, std::uint64_t key, std::size_t count, std::vector<tools::HeldNoteSound>& sounds) {
    std::size_t at = 0;
    std::uint64_t storedKey = 0;
    std::uint32_t storedCount = 0;
    if (!HeldNotesTake(in, at, storedKey) || !HeldNotesTake(in, at, storedCount) || storedKey != key || storedCount != count) return false;
    sounds.assign(count, {});
    for (tools::HeldNoteSound& s : sounds) {
        std::uint8_t finite = 0;
        std::int32_t strikes = 0;
        std::uint8_t touch = 0;
        std::uint32_t cells = 0;
        if (!HeldNotesTake(in, at, finite) || !HeldNotesTake(in, at, s.attackSeconds) || !HeldNotesTake(in, at, s.decayDb) || !HeldNotesTake(in, at, strikes) ||
            !HeldNotesTake(in, at, s.peakDbfs) || !HeldNotesTake(in, at, touch) || !HeldNotesTake(in, at, s.touchDb) ||
            !HeldNotesTake(in, at, cells) || at + cells * sizeof(float) > in.size())
            return false;
        s.finite = finite != 0;
        s.strikes = strikes;
        s.touches = (touch & 1) != 0;
        s.touchHeard = (touch & 2) != 0;
        s.fingerprint.resize(cells);
        std::memcpy(s.fingerprint.data(), in.data() + at, cells * sizeof(float));
        at += cells * sizeof(float);
    }
    return at == in.size();
}

std::string HeldNotesFile(const std::string& testCase) {
    std::filesystem::create_directories("factory-held-notes");
    return "factory-held-notes/" + CaseFileName(testCase) + ".bin";
}

std::string HeldNotesBytes(int fd) {
    std::string stored;
    char buffer[65536];
    for (ssize_t got; (got = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(stored.size()))) > 0;)
        stored.append(buffer, static_cast<std::size_t>(got));
    return stored;
}

// The held notes stored for a case, when its file holds them for these texts and this build.
// A case being rendered just now is waited for.
bool StoredHeldNotes(const std::string& testCase, std::vector<tools::HeldNoteSound>& sounds) {
    const auto rows = PatchesOfCase(testCase);
    const int fd = ::open(HeldNotesFile(testCase).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool fresh = false;
    if (::flock(fd, LOCK_SH) == 0) fresh = DecodeHeldNotes(HeldNotesBytes(fd), HeldNotesKey(rows), rows.size(), sounds);
    ::close(fd); // releases the lock
    return fresh;
}

// The held notes of a case's patches, in table order: the stored ones when they are fresh,
// otherwise rendered and stored under an exclusive lock, so a second test asking for the same
// case meanwhile waits and then reads.
std::vector<tools::HeldNoteSound> HeldNotesOf(const std::string& testCase) {
    std::vector<tools::HeldNoteSound> sounds;
    if (StoredHeldNotes(testCase, sounds)) return sounds;
    const auto rows = PatchesOfCase(testCase);
    const std::uint64_t key = HeldNotesKey(rows);
    const std::string file = HeldNotesFile(testCase);
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
        ADD_FAILURE() << "cannot lock " << file << ": " << std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return {};
    }
    if (!DecodeHeldNotes(HeldNotesBytes(fd), key, rows.size(), sounds)) { // nobody stored them meanwhile
        sounds.clear();
        for (const FactoryPresetFile* row : rows) sounds.push_back(tools::MeasureHeldNote(nlohmann::json::parse(row->text)));
        const std::string out = EncodeHeldNotes(key, sounds);
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, out.data(), out.size(), 0) != static_cast<ssize_t>(out.size()))
            ADD_FAILURE() << "cannot write " << file << ": " << std::strerror(errno);
    }
    ::close(fd); // releases the lock
    return sounds;
}

TEST(FactoryRender, TheLevelTableNamesEveryPatchWithAFamilyThatHasAPhraseAndACharacter) {
    std::size_t patches = 0;
    for (const auto& row : kFactoryPresets) {
        const std::string path = row.path;
        if (!path.ends_with(".hvp")) continue;
        ++patches;
        const auto found = Families().find(path);
        ASSERT_NE(found, Families().end()) << path;
        EXPECT_FALSE(tools::PhraseFor(found->second.family).empty()) << path << ": " << found->second.family;
        EXPECT_NE(FamilyCharacterOf(found->second.family), nullptr) << path << ": " << found->second.family;
    }
    EXPECT_EQ(Families().size(), patches);
}

void ExpectCharacterWithin(double value, double atLeast, double atMost, const char* what) {
    if (!std::isnan(atLeast)) {
        EXPECT_GE(value, atLeast) << what;
    }
    if (!std::isnan(atMost)) {
        EXPECT_LE(value, atMost) << what;
    }
}

class FactoryFolder : public ::testing::TestWithParam<std::string> {};

TEST_P(FactoryFolder, EveryPatchPlaysItsPhraseCleanlyAtTheLibraryLevelWithItsFamilysCharacter) {
    const auto rows = PatchesOfCase(GetParam());
    ASSERT_FALSE(rows.empty());
    const std::vector<tools::HeldNoteSound> held = HeldNotesOf(GetParam());
    ASSERT_EQ(held.size(), rows.size());
    int belowAtALimit = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string path = rows[i]->path;
        const auto family = Families().find(path);
        ASSERT_NE(family, Families().end()) << path;
        const FamilyCharacter* character = FamilyCharacterOf(family->second.family);
        ASSERT_NE(character, nullptr) << path;
        const nlohmann::json document = nlohmann::json::parse(rows[i]->text);
        const tools::PhraseMeasure m = tools::MeasurePhrase(document, tools::PhraseFor(family->second.family));
        const tools::RangePeak range = tools::MeasureRangePeak(document, family->second.family);
        const tools::TriadPeak triad = tools::MeasureHeldTriad(document);
        SCOPED_TRACE(path + " (" + family->second.family + ")");
        EXPECT_TRUE(m.finite);
        EXPECT_TRUE(range.finite);
        EXPECT_TRUE(triad.finite);
        EXPECT_GT(m.peakDbfs, kAudible);
        EXPECT_LE(m.peakDbfs, kCeiling);
        EXPECT_LE(range.peakDbfs, kAnyNoteCeiling) << "note " << range.key << " of the range";
        EXPECT_LE(triad.peakDbfs, kCeiling) << "C4-E4-G4 held";
        EXPECT_GE(m.silentAfter, 0.0) << "still sounding " << tools::kTailLimitSeconds << " s after the last note-off";
        EXPECT_LE(m.rmsDbfs, kLoudest);
        // The level table holds every note of the range, the phrase and the triad under its ceiling.
        if (std::max({m.peakDbfs, range.peakDbfs, triad.peakDbfs}) < kPeakLimited && family->second.gainDb < kTopGain) {
            EXPECT_GE(m.rmsDbfs, kQuietest);
        } else if (m.rmsDbfs < kQuietest) {
            EXPECT_GE(m.rmsDbfs, kQuietestAtALimit);
            ++belowAtALimit;
        }

        const tools::HeldNoteSound& h = held[i];
        EXPECT_TRUE(h.finite);
        EXPECT_LE(h.peakDbfs, kAnyNoteCeiling) << "a held note";
        EXPECT_GE(h.attackSeconds, 0.0) << "the held note is silent";
        ExpectCharacterWithin(h.attackSeconds, character->attackAtLeast, character->attackAtMost, "attack (s) to the held level");
        ExpectCharacterWithin(h.decayDb, character->decayAtLeast, character->decayAtMost, "level (dB) after 2 s held");
        ExpectCharacterWithin(m.centroidHz, character->centroidFrom, character->centroidTo, "spectral centroid (Hz) of the phrase");
        EXPECT_GE(h.strikes, character->strikesAtLeast) << "strikes of the held note";
    }
    if (belowAtALimit > 0) std::printf("%d patches below the level, held by their peak or the top gain\n", belowAtALimit);
}

// Pressure is heard as the part's aftertouch mode says, and LFO-2 matters only there: mode VCO
// (vibrato from LFO-2) with a sensitivity above 0 on a part the key mode plays (the Upper
// always, the Lower unless the mode is Whole). Mode VCF opens the filter and never uses LFO-2.
TEST_P(FactoryFolder, PressureIsNoticedWhereSetAndLfo2IsSetOnlyWhereHeard) {
    const auto rows = PatchesOfCase(GetParam());
    const std::vector<tools::HeldNoteSound> held = HeldNotesOf(GetParam());
    ASSERT_EQ(held.size(), rows.size());
    const nlohmann::json init = nlohmann::json::parse(kEmbeddedInitPatch)["patch"]["params"];
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i]->path);
        const nlohmann::json params = nlohmann::json::parse(rows[i]->text)["patch"]["params"];
        const bool whole = std::lround(params["patch.keyMode"].get<double>() * 3.0) == 0;
        bool opensFilter = false;
        bool sways = false;
        for (const std::string part : {"patch.", "patch.lower."}) {
            const double sensitivity = params[part + "aftertouchSensitivity"]; // 0..1, linear
            const bool touched = (part == "patch." || !whole) && sensitivity > 0.0;
            const bool vibrato = params[part + "lfo2Mode"].get<double>() < 0.5;
            opensFilter = opensFilter || (touched && !vibrato);
            sways = sways || (touched && vibrato);
            if (touched && vibrato) {
                EXPECT_GE(2.0 * sensitivity, kLeastVibratoSemitones) << part << " vibrato depth in semitones";
                continue;
            }
            for (const char* key : {"lfo2Rate", "lfo2Sync", "lfo2SyncDiv"})
                EXPECT_EQ(params[part + key], init[part + key]) << part << key << " is set where LFO-2 is never heard";
        }
        const tools::HeldNoteSound& h = held[i];
        EXPECT_EQ(h.touches, opensFilter || sways);
        if (opensFilter) {
            EXPECT_GE(h.touchDb, kTouchNoticedDb) << "full pressure barely opens the filter";
        } else if (sways) {
            EXPECT_TRUE(h.touchHeard) << "the vibrato of pressure is not heard";
        }
    }
}

std::string CaseName(const ::testing::TestParamInfo<std::string>& folder) { return CaseFileName(folder.param); }


// The fingerprint distance of this case's patches to each other and to every patch of the
// other cases whose held notes are stored for this build; the two cases of a pair are
// compared by whichever pair test comes second (see the top of the file).
TEST_P(FactoryFolder, NoPatchSoundsLikeAnother) {
    const auto rows = PatchesOfCase(GetParam());
    const std::vector<tools::HeldNoteSound> mine = HeldNotesOf(GetParam());
    ASSERT_EQ(mine.size(), rows.size());
    double closest = std::numeric_limits<double>::infinity();
    std::string closestPair;
    const auto compare = [&](const std::string& pathA, const tools::HeldNoteSound& a, const std::string& pathB,
                             const tools::HeldNoteSound& b) {
        const double d = tools::FingerprintDistance(a.fingerprint, b.fingerprint);
        EXPECT_GE(d, kTwinsBelowDb) << pathA << " and " << pathB << " sound alike";
        if (d < closest) {
            closest = d;
            closestPair = pathA + " and " + pathB;
        }
    };
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = i + 1; j < rows.size(); ++j) compare(rows[i]->path, mine[i], rows[j]->path, mine[j]);
    int others = 0, stored = 0;
    for (const std::string& other : Cases()) {
        if (other == GetParam()) continue;
        ++others;
        std::vector<tools::HeldNoteSound> theirs;
        if (!StoredHeldNotes(other, theirs)) continue;
        ++stored;
        const auto otherRows = PatchesOfCase(other);
        for (std::size_t i = 0; i < rows.size(); ++i)
            for (std::size_t j = 0; j < otherRows.size(); ++j) compare(rows[i]->path, mine[i], otherRows[j]->path, theirs[j]);
    }
    // How near the nearest come: the margin a recipe or an engine change has left.
    std::printf("compared with %d of %d other cases; closest: %.2f dB, %s\n", stored, others, closest, closestPair.c_str());
}

INSTANTIATE_TEST_SUITE_P(Library, FactoryFolder, ::testing::ValuesIn(Cases()), CaseName);

} // namespace
} // namespace hlv
