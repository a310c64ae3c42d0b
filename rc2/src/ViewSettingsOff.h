// Switches a view's autoresizing mask, frame-change notifications and subview autoresizing off
// for a scope and gives them back at its end, so a realigning view moves nothing else.
#pragma once

#include "orvel/ui/view.h"

namespace rc2 {

class ViewSettingsOff {
public:
    explicit ViewSettingsOff(orvel::ui::View& view)
        : view_(view),
          mask_(view.autoresizingMask()),
          posts_(view.postsFrameChangedNotifications()),
          autoresizes_(view.autoresizesSubviews()) {
        view.setAutoresizingMask(0);
        view.setPostsFrameChangedNotifications(false);
        view.setAutoresizesSubviews(false);
    }
    ~ViewSettingsOff() {
        view_.setAutoresizingMask(mask_);
        view_.setPostsFrameChangedNotifications(posts_);
        view_.setAutoresizesSubviews(autoresizes_);
    }
    ViewSettingsOff(const ViewSettingsOff&) = delete;
    ViewSettingsOff& operator=(const ViewSettingsOff&) = delete;

private:
    orvel::ui::View& view_;
    unsigned mask_;
    bool posts_;
    bool autoresizes_;
};

}  // namespace rc2
