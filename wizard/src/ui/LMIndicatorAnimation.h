// The endless progress bar of the waiting pages: a repeating 0.01 s timer on the main run loop
// steps the bar, wraps it at its maximum and holds a full bar for a moment so that it is seen.
#pragma once

#include <chrono>
#include <memory>

#include "orvel/run_loop.h"

namespace orvel::ui {
class ProgressIndicator;
}

namespace lumetra {

// True when the bar stands at its maximum, within the double-precision epsilon of their sizes.
bool isMaxValue(const orvel::ui::ProgressIndicator& indicator);

class LMIndicatorAnimation {
public:
    enum class Wrap {
        ToMinimumThenStep,  // a full bar goes back to its minimum and is stepped at once (pairing pages)
        ToMinimumOnly,      // a full bar goes back to its minimum; the next tick steps it (easy setup)
    };
    LMIndicatorAnimation(Wrap wrap, std::chrono::milliseconds holdAtMaximum);
    ~LMIndicatorAnimation();
    LMIndicatorAnimation(const LMIndicatorAnimation&) = delete;
    LMIndicatorAnimation& operator=(const LMIndicatorAnimation&) = delete;

    // Starts the indicator's own animation and the timer; none: nothing to animate.
    void start(std::shared_ptr<orvel::ui::ProgressIndicator> indicator);
    // Invalidates and drops the timer.
    void stop();
    bool isRunning() const { return timer_ != nullptr; }
    // One tick.
    void step(orvel::Timer& timer);

private:
    Wrap wrap_;
    std::chrono::milliseconds hold_;
    std::shared_ptr<orvel::ui::ProgressIndicator> indicator_;
    std::shared_ptr<orvel::Timer> timer_;
};

}  // namespace lumetra
