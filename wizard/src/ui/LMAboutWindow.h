// The about box: a borderless window showing the product's name and short version, run as a modal
// window until any click.
#pragma once

#include <memory>

#include "orvel/ui/view.h"
#include "orvel/ui/window.h"

namespace orvel {
class Bundle;
}

namespace lumetra {

inline constexpr orvel::ui::Size kAboutSize{360, 200};

class LMAboutWindowView : public orvel::ui::View {
public:
    using View::View;
    std::string className() const override { return "LMAboutWindowView"; }
    void draw(orvel::ui::Canvas& canvas, const orvel::ui::Rect& dirty) override;
    void mouseDown(const orvel::ui::MouseEvent& event) override;
};

class LMAboutWindow : public orvel::ui::Window {
public:
    // The style asked for is ignored: the box is always borderless, clear and shadowed.
    explicit LMAboutWindow(orvel::ui::Rect contentRect, unsigned ignoredStyle = orvel::ui::Borderless);
    std::string className() const override { return "LMAboutWindow"; }
};

// Shows the about box over the application and returns when a click closed it.
void showAbout();

}  // namespace lumetra
