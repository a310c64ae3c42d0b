/*
 * Moves a progress bar from a repeating timer, one unit per tick, until it is stopped. Starting
 * stops an earlier run first, and the destructor stops too, because the timer's callback holds a
 * bare pointer to this object.
 */
#include "LMIndicatorAnimation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "orvel/ui/progress_indicator.h"

namespace lumetra {

bool isMaxValue(const orvel::ui::ProgressIndicator& indicator) {
    const double value = indicator.doubleValue();
    const double maximum = indicator.maxValue();
    // The tolerance grows with the larger value, as repeated steps may miss the maximum by a
    // rounding error.
    return std::fabs(value - maximum) <=
           std::max(std::fabs(value), std::fabs(maximum)) * std::numeric_limits<double>::epsilon();
}

LMIndicatorAnimation::LMIndicatorAnimation(Wrap wrap, std::chrono::milliseconds holdAtMaximum)
    : wrap_(wrap), hold_(holdAtMaximum) {}

LMIndicatorAnimation::~LMIndicatorAnimation() { stop(); }

void LMIndicatorAnimation::start(std::shared_ptr<orvel::ui::ProgressIndicator> indicator) {
    stop();
    indicator_ = std::move(indicator);
    if (!indicator_) return;
    indicator_->startAnimation();
    // Timers of the main run loop fire in every mode, so the bar also moves while a menu is tracked.
    timer_ = orvel::RunLoop::main().addTimer(std::chrono::milliseconds(10), std::chrono::milliseconds(10),
                                             [this](orvel::Timer& timer) { step(timer); });
}

void LMIndicatorAnimation::stop() {
    if (timer_) timer_->invalidate();
    timer_.reset();
    if (indicator_) indicator_->stopAnimation();
}

void LMIndicatorAnimation::step(orvel::Timer& timer) {
    if (!indicator_) return;
    auto& bar = *indicator_;
    if (isMaxValue(bar)) {
        bar.setDoubleValue(bar.minValue());
        // For a bar from 0 to 100, the tick after 100 shows 1 here, but 0 with the other mode.
        if (wrap_ == Wrap::ToMinimumThenStep) bar.incrementBy(1);
    } else {
        bar.incrementBy(1);
    }
    // Tested after the step, so the tick that fills the bar also delays the next one.
    if (isMaxValue(bar)) timer.setFireDate(orvel::RunLoop::main().clock().now() + hold_);
}

}  // namespace lumetra
