// What the VST3 wrapper takes from its surroundings for the editor's sizes: the host's scale
// factor, which is taken within bounds however absurd.
#include "formats/vst3/vst3-plugin.h"
#include "formats/vst3/vst3-view.h"
#include "tests/formats/vst3/wrapper-fixture.h"

#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace hlv::vst3 {
namespace {

using namespace Steinberg;
using harness::Wrapper;

int NearPixel(double x) {
    return static_cast<int>(std::floor(x + 0.5));
}

// Hosts give scale factors of 1 to 4 or so. One far beyond (a host's mistake) is taken within
// the bounds: the sizes the host is offered, multiplied by it, stay whole numbers of pixels.
TEST(Vst3ViewSizes, AScaleFactorBeyondSenseIsTakenWithinBounds) {
    struct Case {
        float factor;
        double taken;
    };
    for (const Case& c : {Case{1e9f, 8.0}, Case{3e38f, 8.0}, Case{1e-30f, 0.25}, Case{1.5f, 1.5}}) {
        SCOPED_TRACE(c.factor);
        Wrapper w(InstrumentClass());
        IPlugView* view = w.in.controller->createView(Vst::ViewType::kEditor);
        ASSERT_NE(view, nullptr);
        void* obj = nullptr;
        ASSERT_EQ(view->queryInterface(IPlugViewContentScaleSupport_iid, &obj), kResultOk);
        auto* scaling = static_cast<IPlugViewContentScaleSupport*>(obj);
        EXPECT_EQ(scaling->setContentScaleFactor(c.factor), kResultOk);
        scaling->release();
        // The view is the editor's host window: with it open, the host is offered physical sizes.
        auto* window = static_cast<Vst3View*>(view);
        w.OnUiThread([&] { w.Plugin().OpenEditor(window); });
        ViewRect rect(0, 0, 1, 1);
        EXPECT_EQ(view->checkSizeConstraint(&rect), kResultTrue);
        EXPECT_EQ(std::make_pair(rect.getWidth(), rect.getHeight()),
                  std::make_pair(NearPixel(910 * c.taken), NearPixel(650 * c.taken)));
        w.OnUiThread([&] { w.Plugin().CloseEditor(); });
        view->release();
    }
}

} // namespace
} // namespace hlv::vst3
