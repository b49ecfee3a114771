// Pieces of the initial state the native side pushes into a freshly loaded page that need no
// plug-in object: the parameter schema text, the host key mode and the viewport probe script.
#pragma once

#include "kit/plugin-base.h"

#include <optional>
#include <string>
#include <string_view>

namespace hlv {

// {"id":"params","params":[entry 0, ..., entry n-1]} with one schema entry per parameter,
// each with its "default_normalized".
std::string BuildParamSchemaText(const kit::PluginBase& plugin);

// "chain" inside hosts that keep their own key handling (Logic, Bitwig Studio; the host name
// compared without case), else "send"; the standalone application always gets "send".
const char* HostKeyModeFor(kit::KitApi api, std::string_view hostName);

// Evaluates to the JSON text of {"iw","ih","dpr","docW","docH","bodyW","bodyH","rootKids",
// "err","ua"}: the page's window and document sizes, children of "root" (-1 without it),
// the first script error and the user agent.
std::string_view ViewportProbeScript();

// Logs "Viewport: <result>", or "Viewport: (null)" when the script gave no result.
void LogViewportProbe(const std::optional<std::string>& result);

} // namespace hlv
