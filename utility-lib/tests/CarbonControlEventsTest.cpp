// The command id of an event and the reference constant of a control's window.
#include "Borrin/CarbonControlEvents.h"

#include <gtest/gtest.h>

#include <memory>

#include <orvel/ui/application.h>
#include <orvel/ui/button.h>
#include <orvel/ui/window.h>

namespace {

// Follows one button through its states: in no window, in a window without a constant, and in one
// with it. The first two and a null control all answer 0.
TEST(CarbonControlEvents, AControlGivesItsWindowsReferenceConstant) {
    orvel::RunLoop loop;
    orvel::ui::Application app(loop);
    auto window = std::make_shared<orvel::ui::Window>(orvel::ui::Rect{0, 0, 200, 100});
    auto button = std::make_shared<orvel::ui::Button>(orvel::ui::Rect{10, 10, 80, 32}, "OK");
    EXPECT_EQ(borrin::ControlGetWindowRefCon(button.get()), 0u) << "in no window";
    EXPECT_EQ(borrin::ControlGetWindowRefCon(nullptr), 0u);
    window->contentView()->addSubview(button);
    EXPECT_EQ(borrin::ControlGetWindowRefCon(button.get()), 0u) << "none set";
    int owner = 0;
    // A pointer is stored as the constant, so the value must come back in its full width.
    window->setReferenceConstant(reinterpret_cast<std::uintptr_t>(&owner));
    EXPECT_EQ(borrin::ControlGetWindowRefCon(button.get()), reinterpret_cast<std::uintptr_t>(&owner));
}

// A valid address makes no difference: the id is 0 for it as for null.
TEST(CarbonControlEvents, AnEventCarriesNoCommandId) {
    int event = 0;
    EXPECT_EQ(borrin::EventGetControlCommandID(&event), 0u);
    EXPECT_EQ(borrin::EventGetControlCommandID(nullptr), 0u);
}

}  // namespace
