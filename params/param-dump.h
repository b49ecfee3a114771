// The three developer dumps of the parameter model: the editor's parameter schema, the
// plain-value curves sampled at 21 normalized values, and the effect-knob layouts. The
// standalone builds write them when HLV_DUMP_SCHEMA_PATH, HLV_DUMP_CURVES_PATH or
// HLV_DUMP_FX_LAYOUT_PATH is set, then exit; the page's curve copy is checked against them.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>

#include "kit/param.h"

namespace hlv {

inline constexpr int kCurveSamplesPerParam = 21; // normalized k / 20, k = 0..20

// "[", one schema entry per parameter (with "default_normalized") per line, "]".
std::string ParamSchemaDocument(std::span<const IParam> params);
// {"norm_values": [...], "params": [{"default", "id", "max", "min", "name", "real"}, ...],
//  "samples_per_param": 21}, one parameter per line, numbers with 17 significant digits.
std::string ParamCurvesDocument(std::span<const IParam> params);
// {"layouts": [{"knobs": [...], "type": t}, ...], "numTypes": 13}, indented by 2, "\n".
std::string FxLayoutDocument();

struct DumpRequest {
    std::optional<std::string> schemaPath;
    std::optional<std::string> curvesPath;
    std::optional<std::string> fxLayoutPath;

    bool Any() const { return schemaPath || curvesPath || fxLayoutPath; }
};

// Reads the three variables through `getEnv` (std::getenv by default); empty values count as
// unset.
DumpRequest ReadDumpRequest(
    const std::function<const char*(const char*)>& getEnv = nullptr);

// Writes the requested files in the order schema, curves, layout. Every file is attempted;
// each one that cannot be written whole adds a line "<what>: cannot write '<path>'" to
// `errors`. True when all requested files were written.
bool WriteParamDumps(const DumpRequest& request, std::span<const IParam> params,
                     std::string& errors);

// Whole dump-and-exit step for a program: declares the 396 parameters, writes what the
// environment asks for and returns the process exit code (0 all written, 1 a file failed,
// 2 nothing requested). Messages go to `report`.
int RunParamDumps(const DumpRequest& request, std::string& report);

} // namespace hlv
