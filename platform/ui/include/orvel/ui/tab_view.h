// Tab views: pages of views, one shown at a time, chosen by their labelled tabs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "orvel/ui/text_metrics.h"
#include "orvel/ui/view.h"

namespace orvel::ui {

class TabViewItem : public Object {
 public:
  explicit TabViewItem(std::string identifier = {}, std::string label = {});
  std::string className() const override { return "TabViewItem"; }
  const std::string& identifier() const { return identifier_; }
  void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }
  const std::string& label() const { return label_; }
  void setLabel(std::string label) { changeMember("label", label_, std::move(label)); }
  const std::shared_ptr<View>& view() const { return view_; }
  void setView(std::shared_ptr<View> view) { view_ = std::move(view); }

 private:
  std::string identifier_;
  std::string label_;
  std::shared_ptr<View> view_;
};

class TabView;

class TabViewDelegate {
 public:
  virtual ~TabViewDelegate() = default;
  // Asked before a person's choice of another tab; false keeps the current one.
  virtual bool shouldSelectItem(TabView&, TabViewItem&) { return true; }
};

enum class TabViewType {
  TopTabs = 0,
  LeftTabs = 1,
  BottomTabs = 2,
  RightTabs = 3,
  NoTabsBezelBorder = 4,
  NoTabsNoBorder = 6
};

class TabView : public View {
 public:
  static constexpr double kTabHeight = 24;
  explicit TabView(Rect frame = {});
  std::string className() const override { return "TabView"; }

  TabViewType tabViewType() const { return type_; }
  void setTabViewType(TabViewType type);
  const std::vector<std::shared_ptr<TabViewItem>>& items() const { return items_; }
  void addTabViewItem(std::shared_ptr<TabViewItem> item);
  int indexOfSelectedItem() const { return selected_; }
  TabViewItem* selectedItem() const;
  // Shows the item's view in the content area.
  void selectItemAt(int index);
  bool selectItemWithLabel(std::string_view label);
  int indexOfItemWithIdentifier(std::string_view identifier) const;
  // A person's choice of a tab: the delegate may refuse it; false when it did or the index is wrong.
  bool chooseItemAt(int index);
  void setDelegate(TabViewDelegate* delegate) { delegate_ = delegate; }
  TabViewDelegate* delegate() const { return delegate_; }
  // A label's size in the tab font (with `truncate` off the whole label).
  Size sizeOfLabel(const TabViewItem& item, bool truncate = false) const;
  Font font() const { return font_; }
  // The area that shows a page.
  Rect contentRect() const;

  void setFrame(const Rect& frame) override;
  void draw(Canvas& canvas, const Rect& dirty) override;
  void mouseUp(const MouseEvent& event) override;
  std::string dumpDetails() const override;

 private:
  std::vector<Rect> tabRects() const;

  TabViewType type_ = TabViewType::TopTabs;
  std::vector<std::shared_ptr<TabViewItem>> items_;
  int selected_ = -1;
  TabViewDelegate* delegate_ = nullptr;
  Font font_;
};

}  // namespace orvel::ui
