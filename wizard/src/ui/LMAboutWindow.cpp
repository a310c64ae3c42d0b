#include "LMAboutWindow.h"

#include "orvel/bundle.h"
#include "orvel/ui/application.h"
#include "orvel/ui/canvas.h"

namespace lumetra {

using orvel::ui::Application;

void LMAboutWindowView::draw(orvel::ui::Canvas& canvas, const orvel::ui::Rect&) {
    const auto& bundle = Application::shared().mainBundle();
    if (!bundle) return;
    if (!image_) {
        if (const auto file = bundle->resourcePath("LMU_dialog_2_png", "png", {}))
            image_ = orvel::ui::Image::fromPngFile(*file);
    }
    if (image_) canvas.drawImage(*image_, {}, {{0, 0}, image_->size()});
    const orvel::Value* version = bundle->infoValue("CFBundleShortVersionString");
    const std::string* text = version ? version->asString() : nullptr;
    if (!text) return;
    orvel::ui::TextStyle style;
    style.font = orvel::ui::Font{"Arial 12"};
    style.color = orvel::ui::Color::black();
    canvas.drawText("Ver. " + *text, orvel::ui::Point{528, 233}, style);
}

void LMAboutWindowView::mouseDown(const orvel::ui::MouseEvent&) {
    Application::shared().stopModal();
    image_.reset();
}

LMAboutWindow::LMAboutWindow(orvel::ui::Rect contentRect, unsigned)
    : Window(contentRect, orvel::ui::Borderless) {
    setContentView(std::make_shared<LMAboutWindowView>(contentRect));
    setAlphaValue(1.0);
    setBackgroundColor(orvel::ui::Color::clear());
    setOpaque(false);
    setHasShadow(true);
}

void showAbout() {
    const auto window = std::make_shared<LMAboutWindow>(orvel::ui::Rect{0, 0, 600, 330});
    window->center();
    window->makeKeyAndOrderFront();
    Application::shared().runModalForWindow(*window);
    window->close();
}

}  // namespace lumetra
