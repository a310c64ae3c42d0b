/*
 * Shows the view of one item at a time and draws a strip of tabs above or below it. addTabViewItem
 * and selectItemAt keep selected_ and the subview in step: the view of the selected item is the
 * one installed, sized to contentRect. A click goes from mouseUp through tabRects to chooseItemAt,
 * which asks the delegate before it hands over to selectItemAt. tabRects serves both drawing and
 * hit testing, so the two agree on where a tab is.
 */
#include "orvel/ui/tab_view.h"

#include <cmath>

#include "orvel/ui/canvas.h"
#include "orvel/ui/control_metrics.h"

namespace orvel::ui {

TabViewItem::TabViewItem(std::string identifier, std::string label)
    : identifier_(std::move(identifier)), label_(std::move(label)) {
  defineProperty(
      "label", [this] { return PropertyValue(label_); },
      [this](const PropertyValue& v) { label_ = v.toString(); });
}

TabView::TabView(Rect frame) : View(frame), font_(systemFont()) {
  // A value that does not convert to a number becomes -1, which selectItemAt ignores, so the
  // selection can't be cleared through this property.
  defineProperty(
      "selectedIndex", [this] { return PropertyValue(selected_); },
      [this](const PropertyValue& v) { selectItemAt(static_cast<int>(v.toInt().value_or(-1))); });
}

void TabView::setTabViewType(TabViewType type) {
  type_ = type;
  // The content area depends on the type, so the shown view is laid out again; the others get
  // their frame when they are selected.
  if (TabViewItem* item = selectedItem(); item && item->view()) item->view()->setFrame(contentRect());
}

// An item without a view gets an empty one, so there is something to install when it is chosen.
// The first item added while nothing is selected is selected at once.
void TabView::addTabViewItem(std::shared_ptr<TabViewItem> item) {
  if (!item) return;
  if (!item->view()) item->setView(std::make_shared<View>());
  item->view()->setFrame(contentRect());
  items_.push_back(std::move(item));
  if (selected_ < 0) selectItemAt(0);
}

TabViewItem* TabView::selectedItem() const {
  return selected_ < 0 ? nullptr : items_[std::size_t(selected_)].get();
}

void TabView::selectItemAt(int index) {
  if (index < 0 || index >= static_cast<int>(items_.size()) || index == selected_) return;
  // The old view has to leave before selected_ changes, because selectedItem() finds it through
  // selected_.
  if (TabViewItem* old = selectedItem(); old && old->view()) old->view()->removeFromSuperview();
  changeMember("selectedIndex", selected_, index);
  if (const auto& view = items_[std::size_t(index)]->view()) {
    view->setFrame(contentRect());
    addSubview(view);
  }
}

bool TabView::selectItemWithLabel(std::string_view label) {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i]->label() == label) {
      selectItemAt(static_cast<int>(i));
      return true;
    }
  }
  return false;
}

int TabView::indexOfItemWithIdentifier(std::string_view identifier) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i]->identifier() == identifier) return static_cast<int>(i);
  }
  return -1;
}

// True means the item is selected on return, even if it already was; false means a bad index or
// the delegate's refusal. Direct calls to selectItemAt do not ask the delegate.
bool TabView::chooseItemAt(int index) {
  if (index < 0 || index >= static_cast<int>(items_.size())) return false;
  if (index == selected_) return true;
  if (delegate_ && !delegate_->shouldSelectItem(*this, *items_[std::size_t(index)])) return false;
  selectItemAt(index);
  return true;
}

Size TabView::sizeOfLabel(const TabViewItem& item, bool) const {
  const Size text = measureText(item.label(), font_);
  return {std::ceil(text.width), std::ceil(text.height)};
}

// Here y grows upward: top tabs take kTabHeight off the upper end, bottom tabs push the content up
// by it.
Rect TabView::contentRect() const {
  const Rect b = bounds();
  const double inset = 6;
  switch (type_) {
    case TabViewType::TopTabs:
      return {inset, inset, b.width() - 2 * inset, b.height() - kTabHeight - 2 * inset};
    case TabViewType::BottomTabs:
      return {inset, kTabHeight + inset, b.width() - 2 * inset, b.height() - kTabHeight - 2 * inset};
    case TabViewType::NoTabsNoBorder:
      return b;
    default:
      return insetBy(b, inset, inset);
  }
}

void TabView::setFrame(const Rect& frame) {
  View::setFrame(frame);
  if (TabViewItem* item = selectedItem(); item && item->view()) item->view()->setFrame(contentRect());
}

std::vector<Rect> TabView::tabRects() const {
  std::vector<Rect> rects;
  if (type_ != TabViewType::TopTabs && type_ != TabViewType::BottomTabs) return rects;
  const double padding = metricsFor(ControlKind::TabLabel).horizontalPadding;
  double total = 0;
  for (const auto& item : items_) total += sizeOfLabel(*item).width + padding;
  // The strip is centred: tabs 120 wide in all, in a view 300 wide, start at 90. If they are wider
  // than the view, x is negative and they run over both edges.
  double x = std::floor((bounds().width() - total) / 2);
  const double y = type_ == TabViewType::TopTabs ? bounds().height() - kTabHeight : 0;
  for (const auto& item : items_) {
    const double w = sizeOfLabel(*item).width + padding;
    rects.push_back({x, y, w, kTabHeight});
    x += w;
  }
  return rects;
}

void TabView::draw(Canvas& canvas, const Rect&) {
  const Rect content = contentRect();
  if (type_ != TabViewType::NoTabsNoBorder) {
    canvas.setStrokeColor({0.7, 0.7, 0.7, 1});
    // A negative inset enlarges the frame by 2.5 on each side, so a content edge at 6 puts the
    // line at 3.5, on a half coordinate.
    canvas.strokeRect(insetBy(content, -2.5, -2.5));
  }
  const auto rects = tabRects();
  // One sample with a tall letter and a descender gives the same line height for every label,
  // whatever its letters.
  const double lineHeight = measureText("Xg", font_).height;
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const Rect tab = insetBy(rects[i], 0, 3);
    canvas.setFillColor(static_cast<int>(i) == selected_ ? Color{0.35, 0.55, 0.95, 1} : Color::white());
    canvas.fillRect(tab);
    canvas.setStrokeColor({0.6, 0.6, 0.6, 1});
    canvas.strokeRect(insetBy(tab, 0.5, 0.5));
    canvas.drawText(items_[i]->label(), Rect{tab.x(), tab.midY() - lineHeight / 2, tab.width(), lineHeight},
                    TextStyle{font_, static_cast<int>(i) == selected_ ? Color::white() : Color::black(),
                              false, TextAlignment::Center, false});
  }
}

void TabView::mouseUp(const MouseEvent& event) {
  const Point local = convertPointFromView(event.locationInWindow, nullptr);
  // The rectangles are in item order, so their index is the item's; for types without tabs the
  // list is empty and a click does nothing.
  const auto rects = tabRects();
  for (std::size_t i = 0; i < rects.size(); ++i) {
    if (containsPoint(rects[i], local)) {
      chooseItemAt(static_cast<int>(i));
      return;
    }
  }
}

std::string TabView::dumpDetails() const {
  std::string out = "selected=" + std::to_string(selected_) + " tabs=(";
  for (std::size_t i = 0; i < items_.size(); ++i) out += (i ? ", \"" : "\"") + items_[i]->label() + "\"";
  return out + ")";
}

}  // namespace orvel::ui
