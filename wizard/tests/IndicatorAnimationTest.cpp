// The waiting pages' progress bar: it steps, wraps at its maximum and holds a full bar a moment.
#include <gtest/gtest.h>

#include <vector>

#include "LMIndicatorAnimation.h"
#include "orvel/run_loop.h"
#include "orvel/ui/progress_indicator.h"

using namespace lumetra;
using namespace std::chrono_literals;

namespace {

TEST(IndicatorAnimation, StepsWrapsAndHoldsAFullBar) {
    struct Case {
        LMIndicatorAnimation::Wrap wrap;
        std::chrono::milliseconds hold;
        std::vector<double> values;  // after each tick, from 0 on a bar of 0 to 3
    };
    const Case cases[] = {
        {LMIndicatorAnimation::Wrap::ToMinimumThenStep, 250ms, {1, 2, 3, 1, 2, 3, 1}},
        {LMIndicatorAnimation::Wrap::ToMinimumOnly, 125ms, {1, 2, 3, 0, 1, 2, 3, 0}},
    };
    for (const Case& c : cases) {
        auto bar = std::make_shared<orvel::ui::ProgressIndicator>();
        bar->setMinValue(0);
        bar->setMaxValue(3);
        LMIndicatorAnimation animation(c.wrap, c.hold);
        animation.start(bar);
        EXPECT_TRUE(animation.isRunning());
        EXPECT_TRUE(bar->isAnimating());
        const auto timer = orvel::RunLoop::main().addTimer(1h, 0ms, [](orvel::Timer&) {});
        for (const double expected : c.values) {
            const auto before = orvel::RunLoop::main().clock().now();
            animation.step(*timer);
            EXPECT_EQ(bar->doubleValue(), expected);
            // A full bar holds: the next tick comes only after the pause.
            if (expected == 3) {
                EXPECT_GE(timer->fireDate(), before + c.hold);
            }
            timer->setFireDate(before + 1h);
        }
        timer->invalidate();
        animation.stop();
        EXPECT_FALSE(animation.isRunning());
        EXPECT_FALSE(bar->isAnimating());
    }
}

TEST(IndicatorAnimation, TheMaximumIsFoundWithinTheDoublesPrecision) {
    orvel::ui::ProgressIndicator bar;
    bar.setMaxValue(100);
    bar.setDoubleValue(100);
    EXPECT_TRUE(isMaxValue(bar));
    bar.setDoubleValue(100 - 1e-9);
    EXPECT_FALSE(isMaxValue(bar));
    bar.setMaxValue(0.3);
    bar.setDoubleValue(0.1 + 0.2);  // 0.30000000000000004, clamped or within one epsilon
    EXPECT_TRUE(isMaxValue(bar));
}

}  // namespace
