// What the application lets go of when a view or window it may name goes away (without making an
// application when there is none).
#pragma once

namespace orvel::ui {

class View;
class Window;

namespace detail {

// A drag begun in the view ends; a context menu shown for it is dismissed.
void viewGoesAway(const View& view);
// A context menu shown in the window is dismissed.
void windowGoesAway(const Window& window);

}  // namespace detail
}  // namespace orvel::ui
