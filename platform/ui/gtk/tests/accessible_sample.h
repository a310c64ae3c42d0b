// A window of every kind of control a screen reader meets: a labelled password field, a program's
// skinned push button and check box (drawn by themselves), GTK's own button and a list in a scroll
// view; for the on-screen accessibility tests and the probe they walk over the accessibility bus.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "orvel/ui/button.h"
#include "orvel/ui/scroll_view.h"
#include "orvel/ui/table_view.h"
#include "orvel/ui/text_field.h"
#include "orvel/ui/window.h"

namespace orvel::ui::gtk::sample {

// A program's own button: it draws itself, so it has no GTK button of its own.
class SkinnedButton : public Button {
 public:
  using Button::Button;
  std::string className() const override { return "SkinnedButton"; }
  void draw(Canvas&, const Rect&) override {}
};

struct Notices : TableDataSource {
  std::vector<std::string> titles{"Firmware 1.1", "Manual", "Lens update"};
  std::size_t numberOfRows(const TableView&) const override { return titles.size(); }
  PropertyValue objectValue(const TableView&, const TableColumn&, std::size_t row) const override {
    return PropertyValue(titles[row]);
  }
};

// Tags: 1 the label, 2 the password field, 3 Reload, 4 Remember, 5 Help, 6 the list, 7 its scroll view.
inline std::shared_ptr<Window> accessibleSample(Notices& notices) {
  auto window = std::make_shared<Window>(Rect{100, 100, 400, 300});
  window->setTitle("Sample");
  auto& content = *window->contentView();
  const auto add = [&](std::shared_ptr<View> view, int tag) {
    view->setTag(tag);
    content.addSubview(view);
  };
  add(TextField::label({20, 260, 80, 17}, "Password:"), 1);
  auto password = std::make_shared<TextField>(Rect{110, 258, 200, 22});
  password->setSecure(true);
  add(password, 2);
  add(std::make_shared<SkinnedButton>(Rect{20, 210, 100, 32}, "Reload"), 3);
  add(std::make_shared<SkinnedButton>(Rect{140, 210, 120, 32}, "Remember", ButtonType::CheckBox), 4);
  add(std::make_shared<Button>(Rect{280, 210, 100, 32}, "Help"), 5);
  auto table = std::make_shared<TableView>(Rect{0, 0, 360, 120});
  table->setTag(6);
  auto column = std::make_shared<TableColumn>("title", 340);
  column->headerCell()->setTitle("Title");
  table->addTableColumn(column);
  table->setDataSource(&notices);
  auto scroll = std::make_shared<ScrollView>(Rect{20, 60, 360, 120});
  scroll->setDocumentView(table);
  add(scroll, 7);
  table->reloadData();
  return window;
}

}  // namespace orvel::ui::gtk::sample
