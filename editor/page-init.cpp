// Initial-state pieces of the editor page; see page-init.h.
#include "editor/page-init.h"

#include "core/logger.h"
#include "kit/param-schema.h"

#include <algorithm>
#include <cctype>

namespace hlv {

std::string BuildParamSchemaText(const kit::PluginBase& plugin) {
    std::string text = R"({"id":"params","params":[)";
    for (int i = 0; i < plugin.NParams(); ++i) {
        if (i > 0) text += ',';
        // The normalized default too: a page's curve inverse of the plain default may miss it.
        text += ParamSchemaEntry(i, *plugin.GetParam(i), true);
    }
    text += "]}";
    return text;
}

const char* HostKeyModeFor(kit::KitApi api, std::string_view hostName) {
    if (api == kit::KitApi::kApp) return "send";
    std::string lower(hostName);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool chains =
        lower.find("logic") != std::string::npos || lower.find("bitwig studio") != std::string::npos;
    return chains ? "chain" : "send";
}

std::string_view ViewportProbeScript() {
    return "(function(){"
           "var d=document.documentElement,b=document.body,r=document.getElementById('root');"
           "return JSON.stringify({iw:window.innerWidth,ih:window.innerHeight,dpr:window.devicePixelRatio,"
           "docW:d?d.scrollWidth:-1,docH:d?d.scrollHeight:-1,"
           "bodyW:b?b.scrollWidth:-1,bodyH:b?b.scrollHeight:-1,"
           "rootKids:r?r.childNodes.length:-1,"
           "err:(window.__hlvFirstError===undefined?null:window.__hlvFirstError),"
           "ua:navigator.userAgent});"
           "})()";
}

void LogViewportProbe(const std::optional<std::string>& result) {
    HLV_LOG("Viewport: %s", result ? result->c_str() : "(null)");
}

} // namespace hlv
