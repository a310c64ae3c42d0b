// The notifier's about box: a borderless floating panel of one picture and three lines from
// "Version.plist"; any key, click or change of the key window hides it.
#pragma once

#include <memory>

#include "QNBundleResources.h"
#include "orvel/ui/application.h"
#include "orvel/ui/text_field.h"
#include "orvel/ui/window.h"

namespace qn {

class QNVersionView : public orvel::ui::View {
public:
    QNVersionView(QNBundleResources& resources) : resources_(resources) {}
    std::string className() const override { return "QNVersionView"; }
    // The picture "WindowImageFile" names; null without one.
    const orvel::ui::Image* image();
    void draw(orvel::ui::Canvas& canvas, const orvel::ui::Rect& dirty) override;
    bool acceptsFirstResponder() const override { return true; }
    void keyDown(const orvel::ui::KeyEvent&) override;
    void mouseDown(const orvel::ui::MouseEvent&) override;

private:
    QNBundleResources& resources_;
};

class QNVersionWindow : public orvel::ui::Window, public orvel::ui::WindowDelegate {
public:
    // Made with std::make_shared; `info` is the application's Info.plist.
    QNVersionWindow(QNBundleResources& resources, const orvel::Value::Dictionary& info);
    std::string className() const override { return "QNVersionWindow"; }
    void awakeFromNib();

    // Centred on the sender window and kept inside the visible frame of `screen`, or centred on
    // the screen without a sender; then key and front.
    void makeKeyAndOrderFrontOver(const orvel::ui::Window* sender, const orvel::ui::Screen& screen);
    void setDescriptionView(orvel::ui::TextField& field, const orvel::Value::Dictionary* line);
    orvel::ui::TextField& description(std::size_t index) { return *descriptions_.at(index); }

    void windowDidResignKey(orvel::ui::Window&) override { orderOut(); }

private:
    QNBundleResources& resources_;
    const orvel::Value::Dictionary& info_;
    std::shared_ptr<QNVersionView> view_;
    std::vector<std::shared_ptr<orvel::ui::TextField>> descriptions_;
    bool awakened_ = false;
};

}  // namespace qn
