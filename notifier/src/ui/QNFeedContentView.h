// The feed window's body: a plain colour and a double separator line under the header.
#pragma once

#include <string>

#include "QNBundleResources.h"
#include "orvel/ui/canvas.h"
#include "orvel/ui/view.h"

namespace qn {

class QNFeedContentView : public orvel::ui::View {
public:
    QNFeedContentView(QNBundleResources* resources, orvel::ui::Rect frame = {})
        : orvel::ui::View(frame), resources_(resources) {}
    std::string className() const override { return "QNFeedContentView"; }

    // Outlets, not owned.
    void setHeaderView(orvel::ui::View* header) { headerView_ = header; }
    orvel::ui::View* headerView() const { return headerView_; }
    void setInsideView(orvel::ui::View* inside) { insideView_ = inside; }
    orvel::ui::View* insideView() const { return insideView_; }

    // Once: the body and line colours of "Feed.plist".
    void awakeFromNib();
    orvel::ui::Color contentColor() const { return contentColor_; }
    orvel::ui::Color lineColorTop() const { return lineColorTop_; }
    orvel::ui::Color lineColorBottom() const { return lineColorBottom_; }

    void draw(orvel::ui::Canvas& canvas, const orvel::ui::Rect& dirty) override;
    // The thinnest line in the top colour and, one point lower, in the bottom colour, without
    // antialiasing.
    void draw(orvel::ui::Canvas& canvas, orvel::ui::Point from, orvel::ui::Point to) const;

private:
    QNBundleResources* resources_;
    orvel::ui::View* headerView_ = nullptr;
    orvel::ui::View* insideView_ = nullptr;
    // The system's window background, light grey and white until the view awakes.
    orvel::ui::Color contentColor_{0.93, 0.93, 0.93, 1};
    orvel::ui::Color lineColorTop_{0.67, 0.67, 0.67, 1};
    orvel::ui::Color lineColorBottom_ = orvel::ui::Color::white();
    bool awakened_ = false;
};

}  // namespace qn
