// Buttons painted from a skin whose state follows the pointer (normal, over, pressed, disabled),
// the ticker's close button, and the feed window's header and push buttons with titles in
// configured colours and sizes.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "QNBundleResources.h"
#include "orvel/ui/button.h"
#include "ui/QNFrameImageDrawIncluding.h"

namespace qn {

class QNButton;

// The part of a button that tracks a press and draws the skin with the title over it.
class QNButtonCell {
public:
    bool nowMouseDown() const { return nowMouseDown_; }
    void setNowMouseDown(bool down) { nowMouseDown_ = down; }
    void drawWithFrame(orvel::ui::Canvas& canvas, QNButton& view) const;

private:
    bool nowMouseDown_ = false;
};

// A title as a button draws it: the text and how it looks.
struct QNAttributedTitle {
    std::string text;
    orvel::ui::TextStyle style;
};

class QNButton : public orvel::ui::Button, public QNFrameImageDrawIncluding {
public:
    QNButton(QNBundleResources* resources, orvel::ui::Rect frame = {});
    ~QNButton() override;
    std::string className() const override { return "QNButton"; }

    // Once, after the button is made: no bezel, no title of its own (the skin carries the look),
    // and the pointer tracked over its bounds.
    void awakeFromNib();
    void setTrackingRect();
    void removeTrackingRect();
    int trackingRectTag() const { return trackingTag_; }
    bool isMouseOver() const { return mouseOver_; }
    QNButtonCell& buttonCell() { return cell_; }
    const QNButtonCell& buttonCell() const { return cell_; }
    // Clears the pointer's marks, so that a button shown again is drawn normal.
    void resetMouseStatus();

    virtual const orvel::Value::Dictionary* frameImageDrawRule() { return nullptr; }
    QNFrameImageDraw* frameImageDraw() override;
    void setFrameImageDraw(std::shared_ptr<QNFrameImageDraw> renderer) override;
    void setFrameImageDrawStateType(int state) override;
    // The state a drawing shows now: disabled, pressed, under the pointer, or normal.
    int currentStateType() const;
    virtual QNAttributedTitle attributedTitle() const;

    void setFrame(const orvel::ui::Rect& frame) override;
    void setHidden(bool hidden) override;
    void draw(orvel::ui::Canvas& canvas, const orvel::ui::Rect& dirty) override;
    void mouseEntered(const orvel::ui::MouseEvent& event) override;
    void mouseExited(const orvel::ui::MouseEvent& event) override;
    void mouseDown(const orvel::ui::MouseEvent& event) override;
    void mouseUp(const orvel::ui::MouseEvent& event) override;
    bool acceptsFirstResponder() const override { return false; }
    bool isFlipped() const override { return false; }

protected:
    QNBundleResources* resources() const { return resources_; }

private:
    QNBundleResources* resources_;
    std::shared_ptr<QNFrameImageDraw> renderer_;
    QNButtonCell cell_;
    bool mouseOver_ = false;
    int trackingTag_ = 0;
    bool awakened_ = false;
};

class QNCloseButton : public QNButton {
public:
    using QNButton::QNButton;
    std::string className() const override { return "QNCloseButton"; }
    const orvel::Value::Dictionary* frameImageDrawRule() override;
};

// Title settings of one kind of feed window button ("HeaderButton..." or "PushButton..." keys of
// "Feed.plist").
struct QNButtonTitleSettings {
    double sideSpace = 20;
    double fontSize = 13;
    // Normal, mouse over, mouse down, disabled.
    std::array<orvel::ui::Color, 4> colors{orvel::ui::Color::black(), orvel::ui::Color::black(),
                                           orvel::ui::Color::black(), orvel::ui::Color::black()};
    static QNButtonTitleSettings read(QNBundleResources* resources, std::string_view prefix,
                                      double defaultFontSize);
};

// A feed window button whose title is drawn in its kind's size and the colour of its state.
class QNTitledSkinButton : public QNButton {
public:
    QNTitledSkinButton(QNBundleResources* resources, orvel::ui::Rect frame, std::string prefix,
                       double defaultFontSize)
        : QNButton(resources, frame), prefix_(std::move(prefix)), defaultFontSize_(defaultFontSize) {}

    const QNButtonTitleSettings& settings() const;
    orvel::ui::Color foregroundColor() const;
    QNAttributedTitle attributedTitle() const override;
    // Origin kept; as high as the skin's default image, as wide as the title and its side spaces.
    void sizeToFit() override;
    // The feed window's buttons take the keyboard's focus in turn (Tab), as every control does, so
    // that each can be pressed with Space; the ticker's close button stays out of the way.
    bool acceptsFirstResponder() const override { return isEnabled(); }

private:
    std::string prefix_;
    double defaultFontSize_;
    mutable std::optional<QNButtonTitleSettings> settings_;
};

class QNFeedHeaderButton : public QNTitledSkinButton {
public:
    QNFeedHeaderButton(QNBundleResources* resources, orvel::ui::Rect frame = {})
        : QNTitledSkinButton(resources, frame, "HeaderButton", 13) {}
    std::string className() const override { return "QNFeedHeaderButton"; }
    const orvel::Value::Dictionary* frameImageDrawRule() override;
};

class QNFeedHeaderLeftButton : public QNFeedHeaderButton {
public:
    using QNFeedHeaderButton::QNFeedHeaderButton;
    std::string className() const override { return "QNFeedHeaderLeftButton"; }
    const orvel::Value::Dictionary* frameImageDrawRule() override;
};

class QNFeedHeaderRightButton : public QNFeedHeaderButton {
public:
    using QNFeedHeaderButton::QNFeedHeaderButton;
    std::string className() const override { return "QNFeedHeaderRightButton"; }
    const orvel::Value::Dictionary* frameImageDrawRule() override;
};

class QNFeedPushButton : public QNTitledSkinButton {
public:
    QNFeedPushButton(QNBundleResources* resources, orvel::ui::Rect frame = {})
        : QNTitledSkinButton(resources, frame, "PushButton", 12) {}
    std::string className() const override { return "QNFeedPushButton"; }
    const orvel::Value::Dictionary* frameImageDrawRule() override;
};

// The system font at a size in points (one point a pixel, as the skins are drawn).
orvel::ui::Font QNSystemFontOfSize(double size);

}  // namespace qn
