// The recipe lists by family; see recipes.h.
#include "tools/factory-gen/recipes.h"

#include <map>

namespace hlv::factory {

// Returns a family's recipes by exact name, filling a map from every family's recipe function
// once, on the first call, and keeping it for later calls; an unknown name gets one shared empty
// list.
const std::vector<Recipe>& RecipesFor(const std::string& family) {
    static const auto recipes = [] {
        std::map<std::string, std::vector<Recipe>> m;
        BassRecipes(m["Bass"]);
        BrassRecipes(m["Brass & Poly"]);
        KeyboardRecipes(m["Keyboard"]);
        LeadRecipes(m["Lead"]);
        MalletRecipes(m["Mallet & Bell"]);
        PadRecipes(m["Pad & Strings"]);
        EffectRecipes(m["SE & Perc"]);
        SequenceRecipes(m["Seq & Arp"]);
        WoodwindRecipes(m["Woodwinds"]);
        return m;
    }();
    // Lookups go through find on the const map, so an unknown name adds no entry.
    static const std::vector<Recipe> none;
    const auto found = recipes.find(family);
    return found == recipes.end() ? none : found->second;
}

} // namespace hlv::factory
