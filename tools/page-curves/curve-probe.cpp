// hlv-curve-probe: samples the native value curves finely, so the page's tests can hold its
// interpolation between the 21 dumped points to the native shapes. Writes one JSON document
// to the path given as the only argument: every shaped parameter of the Upper side and the
// patch (plain values at k / 200, k = 0..200) and the two envelope-time curves the voices use.
#include <clocale>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "kit/param-schema.h"
#include "params/param-curves.h"
#include "params/param-declarations.h"
#include "params/param-layout.h"

namespace {

constexpr int kProbeSteps = 200; // 10 points per 5 % segment of the dumped tables

template <typename Sample> std::string NumberList(const Sample& sample) {
    std::string list = "[";
    for (int k = 0; k <= kProbeSteps; ++k) {
        list += (k > 0 ? ", " : "") + hlv::FormatG17(sample(k / static_cast<double>(kProbeSteps)));
    }
    return list + "]";
}

} // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    if (argc != 2) {
        std::fputs("usage: hlv-curve-probe <output.json>\n", stderr);
        return 2;
    }
    std::vector<hlv::IParam> params(hlv::kNumParams);
    hlv::DeclareParameters(params);

    std::string text = "{\n  \"params\": {\n";
    bool first = true;
    // The Lower tone and common blocks repeat the Upper shapes; the Upper side stands for both.
    for (int i = 0; i < hlv::kLowerToneBase; ++i) {
        const hlv::IParam& param = params[static_cast<std::size_t>(i)];
        if (dynamic_cast<const hlv::IParam::ShapeLinear*>(&param.GetShape()) != nullptr) continue;
        text += first ? "" : ",\n";
        first = false;
        text += "    \"" + std::to_string(i) +
                "\": " + NumberList([&param](double n) { return param.ValueFromNormalized(n); });
    }
    text += "\n  },\n";
    text += "  \"envDecayMs\": " + NumberList(hlv::EnvDecayMsFromNormalized) + ",\n";
    text += "  \"envReleaseMs\": " + NumberList(hlv::EnvReleaseMsFromNormalized) + ",\n";
    text += "  \"steps\": " + std::to_string(kProbeSteps) + "\n}\n";

    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "hlv-curve-probe: cannot write '%s'\n", argv[1]);
        return 1;
    }
    return 0;
}
