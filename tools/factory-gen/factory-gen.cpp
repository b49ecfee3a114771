// hlv-factory-gen: writes the factory library (presets/factory/: the patches and the two MIDI
// maps) from the sound recipes of recipes-*.cpp.
//
//   hlv-factory-gen OUT_DIR [--levels TABLE] [--list FILE]
//
// Each family's patches take its recipes in turn, folder by folder in library order (a
// contributor's sub-folder word such as "Organ" or "Drums & Perc" keeps to the recipes of its
// kind); each recipe's uses spread evenly over its main settings, and every patch draws its
// small variations from a generator seeded by its family and place in that family, so a
// change to one recipe leaves every other patch as it was. Names come from a generator of
// their own: an adjective and one of the recipe's nouns. The output is the same byte for byte
// on every machine.
//
// Levels: "patch.volume" comes from the level table (levels.tsv beside this file, one line per
// patch: gain in dB, the family whose test phrase measures it, the path), which
// tools/factory-gen/level-factory fills from renders; the generator itself renders nothing.
// --list writes that table for the tree just generated, with the gains it used.
#include "core/version.h"
#include "kit/param.h"
#include "midi/midi-map-file.h"
#include "params/param-declarations.h"
#include "params/param-layout.h"
#include "params/param-table.h"
#include "params/tone-params.h"
#include "presets/patch-document.h"
#include "tools/factory-gen/recipes.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;
using namespace hlv::factory;

namespace {

// ---- Library layout ----
struct Folder {
    std::string path;
    std::vector<std::pair<std::string, int>> families; // family, count
    std::string kind; // the recipe kind a sub-folder word asks for; empty: any
};

std::vector<Folder> Layout() {
    std::vector<Folder> f = {
        {"Bass", {{"Bass", 28}}, ""},
        {"Brass & Poly", {{"Brass & Poly", 16}}, ""},
        {"Keyboard", {{"Keyboard", 16}}, ""},
        {"Lead", {{"Lead", 21}}, ""},
        {"Mallet & Bell", {{"Mallet & Bell", 16}}, ""},
        {"Pad & Strings", {{"Pad & Strings", 29}}, ""},
        {"SE & Percussions", {{"SE & Perc", 24}}, ""},
        {"Woodwinds", {{"Woodwinds", 6}}, ""},
        // Four contributors. Flat folders mix families; the sub-foldered one sorts by the
        // page's folder words.
        {"- Ansel Brightwater",
         {{"Bass", 14}, {"Lead", 14}, {"Pad & Strings", 16}, {"Brass & Poly", 10}, {"Keyboard", 10}, {"Seq & Arp", 10},
          {"SE & Perc", 8}, {"Mallet & Bell", 8}},
         ""},
        {"- Orla Feyne",
         {{"Bass", 5}, {"Lead", 5}, {"Pad & Strings", 6}, {"Keyboard", 4}, {"Seq & Arp", 4}, {"Mallet & Bell", 4},
          {"SE & Perc", 4}},
         ""},
        {"- Tamsin Okoro",
         {{"Bass", 18}, {"Lead", 18}, {"Pad & Strings", 18}, {"Brass & Poly", 12}, {"Keyboard", 12}, {"Seq & Arp", 12},
          {"Mallet & Bell", 8}, {"SE & Perc", 8}, {"Woodwinds", 4}},
         ""},
    };
    const std::string sub = "- Vesna Kallio/";
    struct Word {
        const char* word;
        const char* family;
        const char* kind;
    };
    const std::vector<Word> words = {
        {"Bass", "Bass", ""},          {"Leads", "Lead", ""},          {"Pads", "Pad & Strings", ""},
        {"Brass & Wind", "Brass & Poly", ""}, {"Organ", "Keyboard", "Organ"}, {"Plucks", "Keyboard", "Pluck"},
        {"Bells", "Mallet & Bell", ""}, {"Sequence", "Seq & Arp", ""}, {"FX", "SE & Perc", "Effect"},
        {"Drums & Perc", "SE & Perc", "Drum"}, {"Sweepers", "SE & Perc", "Sweep"}, {"Woodwinds", "Woodwinds", ""}};
    for (std::size_t i = 0; i < words.size(); ++i)
        f.push_back({sub + words[i].word, {{words[i].family, i == 11 ? 11 : 12}}, words[i].kind});
    return f;
}

// Name prefixes by which the library recognises a family.
const char* PrefixFor(const std::string& family) {
    if (family == "Bass") return "BS ";
    if (family == "Lead") return "LD ";
    if (family == "Seq & Arp") return "ARP ";
    return nullptr;
}

// ---- Names: an adjective and one of the recipe's nouns ----
const std::vector<std::string>& Adjectives() {
    static const std::vector<std::string> adjectives = {
        "Amber", "Silver", "Velvet", "Copper", "Hazy", "Lucid", "Dusty", "Bright", "Mellow", "Crooked", "Gentle",
        "Rusty", "Polar", "Woven", "Quiet", "Bold", "Sunlit", "Molten", "Paper", "Cobalt", "Restless", "Tidal",
        "Ember", "Glass", "Umber", "Marble", "Hollow", "Northern", "Slow", "Tall", "Frosted", "Iron", "Cedar",
        "Sable", "Opal", "Crimson", "Faded", "Distant", "Wired", "Little", "Grand", "Twilight", "Indigo", "Salt",
        "Smoky", "Plain", "Lunar", "Rough", "Stray", "Gilded", "Nimble", "Heavy", "Olive", "Saffron", "Broken",
        "Honest", "Wild", "Tin", "Brass", "Low"};
    return adjectives;
}

std::string DrawName(const std::vector<std::string>& nouns, Rng& r, std::set<std::string>& used) {
    for (;;) {
        std::string name = Adjectives()[r.Next() % Adjectives().size()];
        name += " " + nouns[r.Next() % nouns.size()];
        if (used.insert(name).second) return name;
    }
}

// Each patch's own draws: seeded by its family and its place among that family's patches.
std::uint64_t SeedFor(const std::string& family, int ordinal) {
    std::uint64_t h = 0xCBF29CE484222325ull; // FNV-1a
    for (const unsigned char c : family) h = (h ^ c) * 0x100000001B3ull;
    return h ^ (0x48616C766F7261ull + 0x9E3779B97F4A7C15ull * static_cast<std::uint64_t>(ordinal + 1));
}

std::string Render(const Patch& p) {
    json doc = {{"format", hlv::kPatchFormat},
                {"formatVersion", hlv::kPatchFormatVersion},
                {"kind", hlv::kPatchKind},
                {"createdWith", {{"name", "Halvora"}, {"version", hlv::kVersion}}},
                {"patch",
                 {{"params", p.params},
                  {"toneA", {{"modelRevision", hlv::kToneModelRevision}, {"params", p.a.params}}},
                  {"toneB", {{"modelRevision", hlv::kToneModelRevision}, {"params", p.b.params}}}}}};
    if (!p.tags.empty()) doc["meta"] = {{"tags", p.tags}};
    return doc.dump(2) + "\n";
}

// "patch.volume" spans +-12 dB; a patch that must come down further does so on both tones'
// amplifiers as well.
void SetLevel(Patch& p, double gainDb) {
    p.Set("patch.volume", std::clamp(gainDb, -12.0, 12.0));
    if (gainDb >= -12.0) return;
    const double factor = std::pow(10.0, (gainDb + 12.0) / 20.0);
    for (Tone* t : {&p.a, &p.b}) t->Set("vca.level", t->Plain("vca.level") * factor);
}

struct LevelRow {
    double gainDb = 0.0;
    std::string family;
};

// path -> row; a line that does not read as "GAIN<TAB>FAMILY<TAB>PATH" is an error.
bool ReadLevels(const fs::path& file, std::map<std::string, LevelRow>& levels) {
    std::ifstream in(file);
    if (!in) {
        std::cerr << "cannot read the level table " << file.string() << "\n";
        return false;
    }
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        if (line.empty() || line[0] == '#') continue;
        const auto tab1 = line.find('\t');
        const auto tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
        char* end = nullptr;
        const double gain = std::strtod(line.c_str(), &end);
        if (tab2 == std::string::npos || end != line.c_str() + tab1 || !(gain >= -40.0 && gain <= 12.0)) {
            std::cerr << file.string() << ":" << n << ": expected 'GAIN_DB<TAB>FAMILY<TAB>PATH', gain -40..12\n";
            return false;
        }
        levels[line.substr(tab2 + 1)] = {gain, line.substr(tab1 + 1, tab2 - tab1 - 1)};
    }
    return true;
}


// The two factory MIDI maps, one per panel area, for a controller keyboard's knobs and faders:
// the Upper tone (the one a Whole patch plays) and patch stepping on 118/119. The CCs keep
// clear of bank select, modulation, volume, data entry, the bank LSBs, sustain and (N)RPN.
struct MapRow {
    int param;
    int cc;
};

struct FactoryMap {
    const char* path;
    std::vector<MapRow> rows;
};

std::vector<FactoryMap> FactoryMaps() {
    using O = hlv::ToneParamOffset;
    const auto tone = [](O o) { return hlv::ToneParamIndex(hlv::kUpperToneBase, o); };
    return {
        {"- Vesna Kallio/Filter & Envelopes.hvm",
         {{tone(O::HPFCutoff), 81}, {tone(O::VCFCutoff), 74}, {tone(O::VCFResonance), 71},
          {tone(O::VCFEnvAmount), 79}, {tone(O::VCFLFOAmount), 82}, {tone(O::VCFKeyFollow), 83},
          {tone(O::Env1Attack), 20}, {tone(O::Env1Decay), 21}, {tone(O::Env1Sustain), 22},
          {tone(O::Env1Release), 23}, {tone(O::Env2Attack), 73}, {tone(O::Env2Decay), 75},
          {tone(O::Env2Sustain), 24}, {tone(O::Env2Release), 72}}},
        {"- Vesna Kallio/Oscillators & LFOs.hvm",
         {{tone(O::VCO1Wave), 14}, {tone(O::VCO2Wave), 15}, {tone(O::VCO2Range), 16},
          {tone(O::VCO2FineTune), 86}, {tone(O::VCOMix), 85}, {tone(O::PulseWidth), 87},
          {tone(O::PWMAmount), 88}, {tone(O::XModManual), 89}, {tone(O::XModEnv1Amount), 90},
          {tone(O::VCOModEnv1Amount), 102}, {tone(O::LFO1Rate), 76}, {tone(O::VCOModLFOAmount), 77},
          {tone(O::LFO1Delay), 78}, {tone(O::LFO1Wave), 103},
          {static_cast<int>(hlv::ParamId::LFO2Rate), 104},
          {static_cast<int>(hlv::ParamId::PortamentoTime), 5}}},
    };
}

bool WriteFactoryMaps(const fs::path& out, int& files) {
    std::vector<hlv::IParam> params(hlv::kNumParams);
    hlv::DeclareParameters(params);
    const auto name = [&params](int i) { return params[static_cast<std::size_t>(i)].Name(); };
    for (const FactoryMap& m : FactoryMaps()) {
        hlv::MidiMap map;
        for (const MapRow& row : m.rows) map.paramCc[static_cast<std::size_t>(row.param)] = row.cc;
        map.actionCc = {118, 119};
        const fs::path file = out / fs::u8path(m.path);
        fs::create_directories(file.parent_path());
        std::string error;
        if (!hlv::WriteMidiMapFile(file, map, name, error)) {
            std::cerr << error << "\n";
            return false;
        }
        ++files;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    fs::path out, levelsFile = HLV_FACTORY_LEVELS, listFile;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--levels" && i + 1 < argc) levelsFile = argv[++i];
        else if (a == "--list" && i + 1 < argc) listFile = argv[++i];
        else if (out.empty() && !a.starts_with("--")) out = a;
        else out.clear(), i = argc;
    }
    if (out.empty()) {
        std::cerr << "usage: hlv-factory-gen OUT_DIR [--levels TABLE] [--list FILE]\n";
        return 2;
    }
    std::map<std::string, LevelRow> levels;
    if (!ReadLevels(levelsFile, levels)) return 1;
    std::ostringstream list;
    list << std::fixed << std::setprecision(2);
    int unlevelled = 0;
    hlv::BuildParamSpecTable();
    Rng names(0x48616C766F7261ull); // "Halvora"
    std::set<std::string> used;
    std::map<std::string, int> ordinals;              // family -> patches made so far
    std::map<std::string, std::size_t> turns;         // family and kind -> recipes taken so far
    std::map<const Recipe*, int> uses;                // recipe -> its patches so far
    int metaTagged = 0;
    int files = 0;

    for (const Folder& folder : Layout()) {
        const bool flat = folder.path.starts_with("- ") && folder.path.find('/') == std::string::npos;
        for (const auto& [family, count] : folder.families) {
            std::vector<const Recipe*> recipes;
            for (const Recipe& r : RecipesFor(family))
                if (folder.kind.empty() || r.kind == folder.kind) recipes.push_back(&r);
            if (recipes.empty()) {
                std::cerr << "no " << family << " recipe of kind '" << folder.kind << "'\n";
                return 1;
            }
            for (int i = 0; i < count; ++i) {
                const Recipe& recipe = *recipes[turns[family + "/" + folder.kind]++ % recipes.size()];
                Patch p = InitPatch();
                p.category = family;
                p.measure = family;
                Rng rng(SeedFor(family, ordinals[family]++));
                const double phase = 0.7548776662466927 * static_cast<double>(&recipe - RecipesFor(family).data());
                recipe.build(p, rng, Spread{uses[&recipe]++, phase - std::floor(phase)});
                if (p.KeyModeOf() == kWhole) MirrorTones(p);
                KeepLfo2WhereHeard(p);

                std::string name = DrawName(recipe.nouns, names, used);
                // Flat contributor folders: a family prefix where the library knows one, else
                // (for the first 27) the family as a file tag.
                if (flat) {
                    const char* prefix = PrefixFor(family);
                    if (prefix != nullptr && i % 2 == 0) {
                        name = prefix + name;
                    } else if (metaTagged < 27 && i % 3 == 1) {
                        p.tags = {family};
                        ++metaTagged;
                    }
                }
                const std::string rel = folder.path + "/" + name + ".hvp";
                const auto level = levels.find(rel);
                const double gain = level == levels.end() ? 0.0 : level->second.gainDb;
                if (level == levels.end() || level->second.family != p.measure) ++unlevelled;
                SetLevel(p, gain);
                list << gain << '\t' << p.measure << '\t' << rel << '\n';
                const fs::path file = out / fs::path(rel);
                fs::create_directories(file.parent_path());
                std::ofstream(file, std::ios::binary) << Render(p);
                ++files;
            }
        }
    }
    if (metaTagged != 27 || files != 531) {
        std::cerr << "layout gave " << files << " patches and " << metaTagged << " tagged\n";
        return 1;
    }
    int maps = 0;
    if (!WriteFactoryMaps(out, maps)) return 1;
    if (!listFile.empty()) std::ofstream(listFile, std::ios::binary) << list.str();
    if (unlevelled != 0)
        std::cerr << unlevelled << " patches are not in the level table with their family (0 dB used)\n";
    std::cout << "wrote " << files << " patches and " << maps << " MIDI maps to " << out.string() << "\n";
    return 0;
}
