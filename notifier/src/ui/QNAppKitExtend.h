// Small helpers on the view toolkit's views, windows, buttons, colours and screens with which the
// notifier lays its windows out from the texts of its constant property lists.
#pragma once

#include <memory>
#include <string>

#include "orvel/ui/application.h"
#include "orvel/ui/button.h"
#include "orvel/ui/image.h"
#include "orvel/ui/pop_up_button.h"
#include "orvel/ui/responder.h"
#include "orvel/ui/scroll_view.h"
#include "orvel/ui/tab_view.h"
#include "orvel/ui/table_view.h"
#include "orvel/ui/text_field.h"
#include "orvel/ui/view.h"
#include "orvel/ui/window.h"
#include "orvel/user_defaults.h"

namespace qn {

namespace QNAppKit_CNSViewFrame {

// One view's placement, taken from the view; the owner changes `frame` and writes it back.
struct CNSViewFrame {
    explicit CNSViewFrame(orvel::ui::View& view);
    void apply() const { view->setFrame(frame); }

    orvel::ui::Rect frame;
    bool superviewIsFlipped = false;
    orvel::ui::View* view;
};

}  // namespace QNAppKit_CNSViewFrame

// Puts `responder` into the chain right after the receiver, before what followed it; a null one
// changes nothing.
void insertNextResponder(orvel::ui::View& receiver, orvel::ui::Responder* responder);
void insertNextResponder(orvel::ui::Responder& receiver, orvel::ui::Responder* responder);

// Buttons and pop-ups.
void sizeToFitForButton(orvel::ui::Button& button);
bool isChecked(const orvel::ui::Button& button);
void setChecked(orvel::ui::Button& button, bool checked);
void sizeToFitForPopUpButton(orvel::ui::PopUpButton& button);

// A colour from "r g b a" (four integers 0-255); `spare` for no text or anything but four integers.
// Components are not clamped.
orvel::ui::Color colorWithRGBAString(const std::string* text, orvel::ui::Color spare);

// Images.
void setSizeFromImage(orvel::ui::View& view, const orvel::ui::Image* image);
void setImageAndSize(orvel::ui::ImageView& view, std::shared_ptr<orvel::ui::Image> image);

// A rectangle kept on a screen's visible frame; true when it moved. A null rectangle stays false.
bool frameMoveToVisible(const orvel::ui::Screen& screen, orvel::ui::Rect* rect);
bool frameTopMoveToVisible(const orvel::ui::Screen& screen, orvel::ui::Rect* rect);

// Sizes from content.
double calcMinimumWidth(const orvel::ui::TableColumn& column);
int indexOfSelectedTabViewItem(const orvel::ui::TabView& tabView);
double calcHeightToFit(const orvel::ui::TextField& field);
void heightToFit(orvel::ui::TextField& field);
void setEnabledTextColor(orvel::ui::TextField& field, bool enabled);

// The application's user defaults (null when the user's folders are unknown).
orvel::UserDefaults* sharedDefaults();

// Views: placement in the window's content view, size and corner placement from the texts.
orvel::ui::Rect frameInWindow(const orvel::ui::View& view);
void setFrameSizeFromString(orvel::ui::View& view, const std::string* text);
void setTopLeft(orvel::ui::View& view, orvel::ui::Point point);
void setTopRight(orvel::ui::View& view, orvel::ui::Point point);
void setBottomLeft(orvel::ui::View& view, orvel::ui::Point point);
void setBottomRight(orvel::ui::View& view, orvel::ui::Point point);
void setTopLeftFromString(orvel::ui::View& view, const std::string* text);
void setTopRightFromString(orvel::ui::View& view, const std::string* text);
void setBottomLeftFromString(orvel::ui::View& view, const std::string* text);
void setBottomRightFromString(orvel::ui::View& view, const std::string* text);

// Windows: a proposed frame kept within the size limits (true when it changed; dx and dy the
// changes of width and height), content size from the tab-separated text.
bool frameAdjustToResizable(const orvel::ui::Window& window, orvel::ui::Rect* frame, double* dx = nullptr,
                            double* dy = nullptr);
void setSizeFromString(orvel::ui::Window& window, const std::string* text);

// The rectangle grown by `amount` on every side.
orvel::ui::Rect QNIncrementRect(const orvel::ui::Rect& rect, double amount);

}  // namespace qn
