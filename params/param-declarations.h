// Declaring the 396 parameters into the kit's parameter objects: names, groups, kinds, unit
// labels, steps, shapes and choice texts. Ranges and defaults always come from the parameter spec
// table, so the table and the declared parameters agree for every index. The plug-in object
// calls DeclareParameters once per instance; the helpers are its building blocks.
#pragma once

#include <initializer_list>
#include <span>
#include <string>

#include "kit/param.h"

namespace hlv {

// Each helper looks its parameter up by index; an index outside `params` is ignored.
void DeclareLinearParam(std::span<IParam> params, int index, const std::string& name,
                        double step, const std::string& unitLabel, int flags,
                        const std::string& group);
void DeclareShapedParam(std::span<IParam> params, int index, const std::string& name,
                        double step, const std::string& unitLabel, int flags,
                        const std::string& group, const IParam::Shape& shape);
void DeclareShapedParamWithUnit(std::span<IParam> params, int index, const std::string& name,
                                double step, const std::string& unitLabel, int flags,
                                const std::string& group, const IParam::Shape& shape,
                                int unitKind);
// Decibels: step 0.5, no flags, no group, unit label "dB".
void DeclareGainParam(std::span<IParam> params, int index, const std::string& name);
// A choice with its default from the parameter spec table.
void DeclareChoiceParam(std::span<IParam> params, int index, const std::string& name,
                        const std::string& group, std::initializer_list<const char*> texts,
                        int flags = 0);
// 22 tempo divisions "8/1" .. "1/64T", default "1/4".
void DeclareSyncDivParam(std::span<IParam> params, int index, const std::string& name,
                         const std::string& group);
// 49 footage-and-note ranges "32'C" .. "2'C", default "8'C".
void DeclareRangeSemiParam(std::span<IParam> params, int index, const std::string& name,
                           const std::string& group);

// Everything outside the tone blocks and the CC map, in the constructor's order: 0, 1, 2,
// 168, 169, 3, 4, 5, 6..16, 170..180, 181..188, 189..196, 115, 116, 117..161, 162, 163..167,
// 197.
void DeclareNonToneParams(std::span<IParam> params);
// 198..395: "CC Map: " + the name of parameter i, not automatable, -1..127, default -1.
// Reads the names of 0..197, so it runs after every other declaration.
void DeclareCcMapParams(std::span<IParam> params);
// All 396 in construction order: non-tone, Upper tone, Lower tone, CC map. False (and
// nothing declared) when `params` holds fewer than 396 objects.
bool DeclareParameters(std::span<IParam> params);

} // namespace hlv
