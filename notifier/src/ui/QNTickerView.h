// The ticker strip: one title at a time slides from right to left through a clipped slide view;
// the pointer over it stops the title and underlines it in its own colour, a click goes to the
// delegate.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "orvel/run_loop.h"
#include "orvel/ui/canvas.h"
#include "orvel/ui/text_field.h"
#include "ui/QNFrameView.h"

namespace qn {

class QNTickerView;

class QNTickerViewDelegate {
public:
    virtual ~QNTickerViewDelegate() = default;
    // The next title; the delegate may give it a colour of its own.
    virtual std::string tickerViewWillStartSlideStringWithColor(QNTickerView& view,
                                                                std::optional<orvel::ui::Color>& color) = 0;
    virtual void tickerViewDidEndSlideString(QNTickerView& view, const std::string& title) = 0;
    virtual void tickerViewClicked(QNTickerView& view) = 0;
};

// The sliding title: a label that may be underlined. Its text is shown as it stands (a feed's
// title is never markup).
class QNTickerTextField : public orvel::ui::TextField {
public:
    explicit QNTickerTextField(orvel::ui::Rect frame = {});
    std::string className() const override { return "QNTickerTextField"; }
    bool isUnderlined() const { return underlined_; }
    void setUnderlined(bool on) { changeMember("underlined", underlined_, on); }
    void draw(orvel::ui::Canvas& canvas, const orvel::ui::Rect& dirty) override;
    void mouseDown(const orvel::ui::MouseEvent& event) override;
    void mouseDragged(const orvel::ui::MouseEvent& event) override;
    void mouseUp(const orvel::ui::MouseEvent& event) override;

private:
    bool underlined_ = false;
};

// The clipped strip the title slides through. It and the title take no presses of their own:
// they reach the ticker view.
class QNTickerSlideView : public orvel::ui::View {
public:
    using orvel::ui::View::View;
    std::string className() const override { return "QNTickerSlideView"; }
    void mouseDown(const orvel::ui::MouseEvent& event) override;
    void mouseDragged(const orvel::ui::MouseEvent& event) override;
    void mouseUp(const orvel::ui::MouseEvent& event) override;
};

struct QNTickerViewSettings {
    double slideInterval = 0.2;  // seconds
    double slideUnit = 10;       // points a step
    double frameMargin = 2;
    bool hasUnderline = true;
    bool hasUnderlineMO = true;
    static QNTickerViewSettings read(QNBundleResources* resources);
};

class QNTickerView : public QNFrameView {
public:
    QNTickerView(QNBundleResources* resources, orvel::ui::Rect frame = {});
    ~QNTickerView() override;
    std::string className() const override { return "QNTickerView"; }
    const orvel::Value::Dictionary* frameImageDrawRule() override {
        return QNSkinRule(resources(), "Ticker.plist", "Drawing-Ticker");
    }
    // The title is drawn inside the strip, clipped to its slide view.
    bool drawsSubviews() const override { return true; }

    QNTickerViewDelegate* delegate() const { return delegate_; }
    void setDelegate(QNTickerViewDelegate* delegate) { delegate_ = delegate; }

    // Once: colours, the slide view inside the margin, the empty title, pointer tracking.
    void awakeFromNib();
    const QNTickerViewSettings& settings() const { return settings_; }

    void startSliding();
    void stopSliding();
    bool isSliding() const { return slideTimer_ != nullptr; }
    // Asks the delegate for the next title; false without a delegate.
    bool changeSlideString();
    void forwardSliding();
    void setTextFieldString(const std::string& text);
    void setTextFieldStyle();
    orvel::ui::TextStyle defaultAttributes() const;
    orvel::ui::TextStyle mouseOverAttributes() const;
    void setTrackingRect();
    void removeTrackingRect();

    QNTickerTextField& textField() const { return *textField_; }
    QNTickerSlideView& slideView() const { return *slideView_; }
    bool isMouseOver() const { return mouseOver_; }

    void setFrame(const orvel::ui::Rect& frame) override;
    void mouseEntered(const orvel::ui::MouseEvent& event) override;
    void mouseExited(const orvel::ui::MouseEvent& event) override;
    void mouseUp(const orvel::ui::MouseEvent& event) override;

private:
    QNTickerViewSettings settings_;
    std::shared_ptr<orvel::Timer> slideTimer_;
    std::shared_ptr<QNTickerTextField> textField_;
    std::shared_ptr<QNTickerSlideView> slideView_;
    QNTickerViewDelegate* delegate_ = nullptr;
    orvel::ui::Color normalColor_ = orvel::ui::Color::black();
    orvel::ui::Color mouseOverColor_{0, 0, 1, 1};
    std::optional<orvel::ui::Color> delegateColor_;
    bool awakened_ = false;
    int trackingTag_ = 0;
    bool mouseOver_ = false;
};

}  // namespace qn
