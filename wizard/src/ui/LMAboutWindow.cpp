/*
 * Paints the about box and runs it as a modal window. showAbout() waits in the modal loop until
 * the view's mouseDown() stops it, then closes the window. The window's own background is clear,
 * so the panel, frame and texts the view draws make up the visible box.
 */
#include "LMAboutWindow.h"

#include "Adapter/AppUtilities.h"
#include "TextFormat.h"
#include "orvel/bundle.h"
#include "orvel/ui/application.h"
#include "orvel/ui/canvas.h"

namespace lumetra {

using orvel::ui::Application;

namespace {

const orvel::ui::Color kPanel{0.97, 0.97, 0.97, 1};
const orvel::ui::Color kFrame{0.55, 0.55, 0.55, 1};
const orvel::ui::Color kText{0.1, 0.1, 0.1, 1};
// From the bottom: the name above the middle, the version below it.
const orvel::ui::Rect kNameBox{0, 84, kAboutSize.width, 34};
const orvel::ui::Rect kVersionBox{0, 56, kAboutSize.width, 20};

}  // namespace

void LMAboutWindowView::draw(orvel::ui::Canvas& canvas, const orvel::ui::Rect&) {
    // Dark text on a light panel with a frame: legible on any desktop behind the borderless box.
    const orvel::ui::Rect all = bounds();
    canvas.setFillColor(kPanel);
    canvas.fillRect(all);
    canvas.setStrokeColor(kFrame);
    // The half-unit inset keeps a line one unit wide inside the bounds: for the 360 by 200 box it
    // runs from 0.5 to 359.5 across and from 0.5 to 199.5 upwards.
    canvas.strokeRect({{all.origin.x + 0.5, all.origin.y + 0.5}, {all.size.width - 1, all.size.height - 1}});
    const auto& bundle = Application::shared().mainBundle();
    if (!bundle) return;
    // A missing key and a value that is not a string both give an empty text.
    const auto textOf = [&](const char* key) {
        const orvel::Value* value = bundle->infoValue(key);
        const std::string* text = value ? value->asString() : nullptr;
        return text ? *text : std::string();
    };
    orvel::ui::TextStyle name;
    name.font = orvel::ui::Font{"Sans Bold 22"};
    name.color = kText;
    name.alignment = orvel::ui::TextAlignment::Center;
    canvas.drawText(textOf("CFBundleName"), kNameBox, name);
    const std::string version = textOf("CFBundleShortVersionString");
    // Without a version the whole line is left out, rather than showing its wording around a gap.
    if (version.empty()) return;
    orvel::ui::TextStyle line = name;
    line.font = orvel::ui::Font{"Sans 12"};
    canvas.drawText(formatWithObject(localizedText("STR_ABOUT_VERSION"), version), kVersionBox, line);
}

void LMAboutWindowView::mouseDown(const orvel::ui::MouseEvent&) { Application::shared().stopModal(); }

LMAboutWindow::LMAboutWindow(orvel::ui::Rect contentRect, unsigned)
    : Window(contentRect, orvel::ui::Borderless) {
    setContentView(std::make_shared<LMAboutWindowView>(contentRect));
    setAlphaValue(1.0);
    setBackgroundColor(orvel::ui::Color::clear());
    setOpaque(false);
    setHasShadow(true);
    // A person who opened it with the keyboard closes it with Escape.
    setClosesOnEscape(true);
}

void showAbout() {
    // This local pointer keeps the window alive through the modal loop and the close() after it.
    const auto window = std::make_shared<LMAboutWindow>(orvel::ui::Rect{{0, 0}, kAboutSize});
    window->center();
    window->makeKeyAndOrderFront();
    Application::shared().runModalForWindow(*window);
    window->close();
}

}  // namespace lumetra
