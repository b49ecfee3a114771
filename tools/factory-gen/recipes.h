// The factory's sound recipes, per family: each builds one kind of sound (a plucked saw bass,
// a reed, a struck bell...) on both tones, its effect chain and its performance controls,
// and names the nouns a patch of that sound may be called by.
#pragma once

#include "tools/factory-gen/patch-builder.h"

#include <functional>
#include <string>
#include <vector>

namespace hlv::factory {

using Build = std::function<void(Patch&, Rng&, const Spread&)>;

struct Recipe {
    // What a contributor's sub-folder word asks for ("Organ", "Pluck", "Drum", "Effect",
    // "Sweep"); other folders take every recipe of the family in turn.
    std::string kind;
    std::vector<std::string> nouns;
    Build build;
};

// Families: "Bass", "Brass & Poly", "Keyboard", "Lead", "Mallet & Bell", "Pad & Strings",
// "SE & Perc", "Seq & Arp", "Woodwinds".
const std::vector<Recipe>& RecipesFor(const std::string& family);

void BassRecipes(std::vector<Recipe>& r);
void LeadRecipes(std::vector<Recipe>& r);
void WoodwindRecipes(std::vector<Recipe>& r);
void KeyboardRecipes(std::vector<Recipe>& r);
void BrassRecipes(std::vector<Recipe>& r);
void PadRecipes(std::vector<Recipe>& r);
void MalletRecipes(std::vector<Recipe>& r);
void EffectRecipes(std::vector<Recipe>& r);
void SequenceRecipes(std::vector<Recipe>& r);

// Tones more than one family plays: a bass under a split, a soft pad under a layer.
void BassTone(Tone& t, Rng& r, const Spread& s);
void PadTone(Tone& t, Rng& r, const Spread& s);

} // namespace hlv::factory
