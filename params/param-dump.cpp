// The dump documents. Schema and curves are written line by line so a diff shows one
// parameter per line; every object keeps its keys in byte-wise order and every number is
// formatted without the process locale.
#include "params/param-dump.h"

#include <cstdlib>
#include <fstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "params/fx-knob-layouts.h"
#include "params/param-declarations.h"
#include "params/param-layout.h"
#include "kit/param-schema.h"

namespace hlv {

namespace {

std::string JsonString(const std::string& text) {
    // Replacement instead of an exception for text that is not UTF-8.
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Binary mode keeps each "\n" exactly as written, so a dump has the same bytes on every platform;
// trunc replaces any earlier file at the path.
bool WriteWholeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        return false;
    }
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closing flushes the buffer, so checking fail() afterwards also catches a write that only
    // fails on flush; a false result can still leave a partly written file behind.
    out.close();
    return !out.fail();
}

} // namespace

std::string ParamSchemaDocument(std::span<const IParam> params) {
    std::string text = "[\n";
    // A comma follows every entry but the last, so an empty span yields "[\n]\n"; the position in
    // the span is passed as the parameter index.
    for (std::size_t i = 0; i < params.size(); ++i) {
        text += "  " + ParamSchemaEntry(static_cast<int>(i), params[i], true);
        text += i + 1 < params.size() ? ",\n" : "\n";
    }
    text += "]\n";
    return text;
}

std::string ParamCurvesDocument(std::span<const IParam> params) {
    std::vector<double> norms;
    for (int k = 0; k < kCurveSamplesPerParam; ++k) {
        // Dividing by 20.0 gives the 21 points 0, 0.05, ..., 1.0; k = 3 gives 0.15 and k = 20
        // gives exactly 1.0, so both ends of the range are sampled.
        norms.push_back(k / static_cast<double>(kCurveSamplesPerParam - 1));
    }
    const auto numberList = [](const std::vector<double>& values) {
        std::string list = "[";
        for (std::size_t k = 0; k < values.size(); ++k) {
            list += (k > 0 ? ", " : "") + FormatG17(values[k]);
        }
        return list + "]";
    };

    std::string text = "{\n";
    text += "  \"norm_values\": " + numberList(norms) + ",\n";
    text += "  \"params\": [\n";
    // Sized once and fully overwritten for each parameter, since every parameter is sampled at the
    // same normalized points.
    std::vector<double> real(norms.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
        const IParam& param = params[i];
        for (std::size_t k = 0; k < norms.size(); ++k) {
            real[k] = param.ValueFromNormalized(norms[k]); // shape, choice rounding, clamp
        }
        // Keys are written by hand in byte-wise order (default, id, max, min, name, real), the
        // order a std::map would give, so this document keeps the same ordering rule as the layout
        // dump.
        text += "    {\"default\": " + FormatG17(param.DefaultValue());
        text += ", \"id\": " + std::to_string(i);
        text += ", \"max\": " + FormatG17(param.Max());
        text += ", \"min\": " + FormatG17(param.Min());
        text += ", \"name\": " + JsonString(param.Name());
        text += ", \"real\": " + numberList(real) + "}";
        text += i + 1 < params.size() ? ",\n" : "\n";
    }
    text += "  ],\n";
    // Written after "params" because "samples_per_param" sorts after it, so the top-level keys are
    // in byte-wise order as well.
    text += "  \"samples_per_param\": " + std::to_string(kCurveSamplesPerParam) + "\n";
    text += "}\n";
    return text;
}

std::string FxLayoutDocument() {
    nlohmann::json layouts = nlohmann::json::array();
    for (int type = 0; type < kNumFxLayoutTypes; ++type) {
        const FxKnobLayout& layout = kFxKnobLayouts[static_cast<std::size_t>(type)];
        nlohmann::json knobs = nlohmann::json::array();
        // The bound on kFxKnobSlotCount keeps a knobCount larger than the slot array from reading
        // past its end.
        for (int k = 0; k < layout.knobCount && k < kFxKnobSlotCount; ++k) {
            const FxKnobSlot& slot = layout.knobs[static_cast<std::size_t>(k)];
            nlohmann::json knob = {{"offset", slot.offset}};
            // A negative paramOffset leaves the visibleWhen object out of the knob entirely.
            if (slot.paramOffset >= 0) {
                knob["visibleWhen"] = {{"enumCount", slot.enumCount},
                                       {"enumIdx", slot.enumIdx},
                                       {"paramOffset", slot.paramOffset}};
            }
            knobs.push_back(std::move(knob));
        }
        layouts.push_back({{"knobs", std::move(knobs)}, {"type", type}});
    }
    // nlohmann::json keeps object keys in a std::map: byte-wise order.
    const nlohmann::json document = {{"layouts", std::move(layouts)},
                                     {"numTypes", kNumFxLayoutTypes}};
    // dump(2) indents nested values by two blanks; the added newline ends the file on a line
    // break.
    return document.dump(2) + "\n";
}

DumpRequest ReadDumpRequest(const std::function<const char*(const char*)>& getEnv) {
    const auto read = [&getEnv](const char* name) -> std::optional<std::string> {
        // With no getEnv the process environment is read; an empty value counts as unset, so a
        // variable set to "" never asks for a write to an empty path.
        const char* value = getEnv ? getEnv(name) : std::getenv(name);
        if (value == nullptr || *value == '\0') {
            return std::nullopt;
        }
        return std::string(value);
    };
    DumpRequest request;
    request.schemaPath = read("HLV_DUMP_SCHEMA_PATH");
    request.curvesPath = read("HLV_DUMP_CURVES_PATH");
    request.fxLayoutPath = read("HLV_DUMP_FX_LAYOUT_PATH");
    return request;
}

bool WriteParamDumps(const DumpRequest& request, std::span<const IParam> params,
                     std::string& errors) {
    bool ok = true;
    // Only a set path is written; a failure adds one error line and clears ok but does not stop
    // the later files.
    const auto write = [&](const char* what, const std::optional<std::string>& path,
                           const std::string& content) {
        if (path && !WriteWholeFile(*path, content)) {
            errors += std::string(what) + ": cannot write '" + *path + "'\n";
            ok = false;
        }
    };
    // Checking the path before the call skips building a document that was not requested.
    if (request.schemaPath) {
        write("ParamDump[schema]", request.schemaPath, ParamSchemaDocument(params));
    }
    if (request.curvesPath) {
        write("ParamDump[curves]", request.curvesPath, ParamCurvesDocument(params));
    }
    if (request.fxLayoutPath) {
        write("ParamDump[fxLayout]", request.fxLayoutPath, FxLayoutDocument());
    }
    return ok;
}

int RunParamDumps(const DumpRequest& request, std::string& report) {
    // Returns before any parameter is declared, so an empty request does no other work.
    if (!request.Any()) {
        report += "ParamDump: nothing to do (set HLV_DUMP_SCHEMA_PATH, HLV_DUMP_CURVES_PATH or "
                  "HLV_DUMP_FX_LAYOUT_PATH)\n";
        return 2;
    }
    // kNumParams objects are exactly the 396 that DeclareParameters needs, so its false result for
    // a short span cannot occur here and is ignored.
    std::vector<IParam> params(kNumParams);
    DeclareParameters(params);
    return WriteParamDumps(request, params, report) ? 0 : 1;
}

} // namespace hlv
