// How long a click on a switch takes to show while values move: the whole plug-in object behind a
// WebKitGTK view on a private Xvfb, its idle tick on the clock every 20 ms as in a host, and real
// clicks through XTEST on VCO-1 SYNC's next position. The page's own timestamps give each click's
// time, from the pointer event to the end of the frame that draws the switch's new state:
// - with nothing moving but the tick;
// - with the host setting the Upper VCF cutoff every 20 ms from its UI thread (an edit
//   controller's setParamNormalized) and from its audio thread (the processor's changes).
// Measured, never asserted. Needs Xvfb.
//
//   hlv_bench_editor_click [--clicks 15]
#include "platform/webview-webkit.h"
#include "plugin/halvora.h"
#include "tests/editor/webkit-page-helpers.h"
#include "tests/plugin/halvora-helpers.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace hlv {
namespace {

using test::Clock;
using test::Evaluate;

constexpr int kCutoff = 29;
constexpr int kTickMs = 20;
constexpr int kClickEveryTicks = 20; // 400 ms between clicks

// Records, for each pointer press, the time from the event to the end of the frame that draws
// the first change of the pressed control (a frame's rendering runs after its animation-frame
// callbacks; a task posted from one runs after the frame is drawn).
const char* const kRecorder = R"((function(){
  window.__hlvClicks = [];
  document.addEventListener('pointerdown', function(e) {
    var start = e.timeStamp;
    var control = e.target instanceof Element ? e.target.closest('[data-testid^="param-"]') : null;
    if (!control) return;
    var seen = new MutationObserver(function() {
      seen.disconnect();
      requestAnimationFrame(function() {
        setTimeout(function() { window.__hlvClicks.push(performance.now() - start); }, 0);
      });
    });
    seen.observe(control, {subtree: true, attributes: true, childList: true, characterData: true});
  }, true);
  return 'ok';
})())";

// The centre of VCO-1 SYNC's position after the lit one, in the view's pixels, as "x y".
const char* const kNextSyncPosition = R"((function(){
  var c = document.querySelector('[data-testid="param-62"]');
  if (!c) return '';
  var options = Array.from(c.querySelectorAll('[role="radio"], button'));
  if (options.length === 0) return '';
  var lit = options.findIndex(function(o) { return o.getAttribute('aria-checked') === 'true' || o.getAttribute('aria-pressed') === 'true'; });
  var r = options[(lit + 1) % options.length].getBoundingClientRect();
  return Math.round(r.left + r.width / 2) + ' ' + Math.round(r.top + r.height / 2);
})())";

enum class Moving { kNothing, kHostUiThread, kHostAudioThread };

struct Result {
    const char* what;
    std::vector<double> ms;
};

void Pump() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

Result Run(test::HalvoraFixture& fixture, test::PageWindow& page, Moving moving, int clicks, Display* x) {
    Halvora& plugin = fixture.Plugin();
    Evaluate(page.View(), "(function(){window.__hlvClicks=[];return 'ok';})()");
    GdkWindow* window = gtk_widget_get_window(page.Widget());
    int originX = 0, originY = 0;
    gdk_window_get_origin(window, &originX, &originY);
    auto next = Clock::now();
    int cx = 0, cy = 0;
    const int ticks = clicks * kClickEveryTicks + 2 * kClickEveryTicks;
    for (int k = 0; k < ticks; ++k) {
        // A slow sweep between about 200 Hz and 3 kHz, as a drawn automation line.
        const double v = 0.45 + 0.2 * std::sin(k / 50.0);
        if (moving == Moving::kHostUiThread) plugin.SetParameterValueFromHostUi(kCutoff, v);
        if (moving == Moving::kHostAudioThread) plugin.SetParameterValueFromHost(kCutoff, v);
        fixture.Host().Idle(kTickMs);
        // As a hand does: the pointer comes to the position, rests (the panels' hover has
        // happened), then the click.
        if (k % kClickEveryTicks == kClickEveryTicks / 4 && k / kClickEveryTicks < clicks) {
            const std::string at = Evaluate(page.View(), kNextSyncPosition).value_or("");
            if (std::sscanf(at.c_str(), "%d %d", &cx, &cy) == 2) {
                XTestFakeMotionEvent(x, -1, originX + cx, originY + cy, CurrentTime);
                XFlush(x);
            }
        }
        if (k % kClickEveryTicks == 3 * kClickEveryTicks / 4 && k / kClickEveryTicks < clicks) {
            XTestFakeButtonEvent(x, 1, True, CurrentTime);
            XTestFakeButtonEvent(x, 1, False, CurrentTime);
            XFlush(x);
        }
        next += std::chrono::milliseconds(kTickMs);
        while (Clock::now() < next) {
            Pump();
            g_usleep(1000);
        }
    }
    const std::string list = Evaluate(page.View(), "(function(){return window.__hlvClicks.join(' ');})()").value_or("");
    Result r{moving == Moving::kNothing       ? "nothing moving"
             : moving == Moving::kHostUiThread ? "cutoff every 20 ms from the host's UI thread"
                                               : "cutoff every 20 ms from the host's audio thread",
             {}};
    for (const char* p = list.c_str(); *p != '\0';) {
        char* end = nullptr;
        const double ms = std::strtod(p, &end);
        if (end == p) break;
        r.ms.push_back(ms);
        p = end;
    }
    return r;
}

void Print(Result r, int clicks) {
    std::vector<double>& ms = r.ms;
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) {
        std::printf("%-50s no click was drawn (of %d)\n", r.what, clicks);
        return;
    }
    const auto at = [&](double q) { return ms[static_cast<std::size_t>(q * static_cast<double>(ms.size() - 1))]; };
    std::printf("%-50s %3zu of %d drawn: median %6.1f ms, 90 %% %6.1f ms, most %6.1f ms\n", r.what, ms.size(), clicks,
                at(0.5), at(0.9), ms.back());
}

int Main(int clicks) {
    test::Display display;
    display.SetUp();
    if (std::getenv("DISPLAY") == nullptr || !gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "hlv_bench_editor_click: no X display (Xvfb is needed)\n");
        return 1;
    }
    Display* x = XOpenDisplay(nullptr);
    int code = 1;
    {
        test::HalvoraFixture fixture;
        test::PageWindow page;
        fixture.Plugin().AttachWebView(&page.View());
        const bool rendered = test::RunUntil([&] {
            return Evaluate(page.View(), "(function(){return window.__hlvRendered===true?'yes':'no';})()") ==
                   std::optional<std::string>("yes");
        });
        if (rendered && Evaluate(page.View(), kRecorder) == std::optional<std::string>("ok")) {
            std::printf("Clicks on VCO-1 SYNC, from the pointer event to the end of the frame that draws it\n");
            for (const Moving m : {Moving::kNothing, Moving::kHostUiThread, Moving::kHostAudioThread})
                Print(Run(fixture, page, m, clicks, x), clicks);
            code = 0;
        } else {
            std::fprintf(stderr, "hlv_bench_editor_click: the page did not render\n");
        }
        fixture.Plugin().DetachWebView();
    }
    Pump();
    if (x != nullptr) XCloseDisplay(x);
    display.TearDown();
    return code;
}

} // namespace
} // namespace hlv

int main(int argc, char** argv) {
    int clicks = 15;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--clicks") == 0) clicks = std::max(1, std::atoi(argv[i + 1]));
    }
    return hlv::Main(clicks);
}
