// One view of a mirrored window and the GTK widget that shows it: model changes go to the widget,
// the widget's input goes to the model through the entry points the headless driver uses.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "orvel/ui/gtk/backend.h"
#include "orvel/ui/object.h"
#include "orvel/ui/view.h"

namespace orvel::ui::gtk::detail {

// Observes every key of each object of a collection that changes (a pop-up's items, the views a
// view draws as part of its own picture), told apart by pointer: one that joins is observed from
// then on, one that left is let go. The objects are kept alive while observed.
class ObservedObjects {
 public:
  explicit ObservedObjects(std::function<void()> changed) : changed_(std::move(changed)) {}
  void follow(const std::vector<std::shared_ptr<Object>>& objects);

 private:
  struct Observed {
    std::shared_ptr<Object> object;
    std::vector<Observation> observations;
  };
  std::function<void()> changed_;
  std::unordered_map<const Object*, Observed> observed_;
};

class Binding {
 public:
  Binding(WindowMirror& mirror, std::shared_ptr<View> view, GtkWidget* widget);
  virtual ~Binding();
  Binding(const Binding&) = delete;
  Binding& operator=(const Binding&) = delete;

  View& view() const { return *view_; }
  GtkWidget* widget() const { return widget_; }
  // False where the view's subviews are widgets of their own (plain views, boxes, tab views);
  // true where they are the control's own drawing.
  virtual bool showsSubviews() const { return true; }
  // Copies the model to the widget, setting only what differs, so an unchanged model costs GTK
  // no layout or drawing. Runs with the widget's signals taken as the model's own.
  void refresh();

 protected:
  virtual void update() = 0;
  // Model objects besides the view whose changes show in the widget (cells, items).
  void observe(Object& object);
  // True while refresh() writes to the widget: its signals then come from us, not a person.
  bool updating() const { return updating_; }
  // After input was forwarded: the model may have changed anywhere in the window.
  void inputDone() { mirror_.refresh(); }
  WindowMirror& mirror_;

 private:
  std::shared_ptr<View> view_;
  GtkWidget* widget_;
  bool updating_ = false;
  std::vector<Observation> observations_;
  // The views shown as part of this widget have no bindings; their changes show here.
  ObservedObjects shownSubviews_;
};

std::unique_ptr<Binding> makeBinding(WindowMirror& mirror, const std::shared_ptr<View>& view);

// The kinds of binding, one maker each (button_bindings.cpp, text_bindings.cpp, ...); null when
// the view is not of the kind.
std::unique_ptr<Binding> makeButtonBinding(WindowMirror& mirror, const std::shared_ptr<View>& view);
std::unique_ptr<Binding> makeTextBinding(WindowMirror& mirror, const std::shared_ptr<View>& view);
std::unique_ptr<Binding> makeChoiceBinding(WindowMirror& mirror, const std::shared_ptr<View>& view);
std::unique_ptr<Binding> makeGroupBinding(WindowMirror& mirror, const std::shared_ptr<View>& view);
std::unique_ptr<Binding> makeSegmentBinding(WindowMirror& mirror, const std::shared_ptr<View>& view);
std::unique_ptr<Binding> makePullDownBinding(WindowMirror& mirror, const std::shared_ptr<View>& view);
std::unique_ptr<Binding> makeCustomBinding(WindowMirror& mirror, const std::shared_ptr<View>& view);

// Shared by the bindings.
// Subclasses (a program's own) draw themselves: only the toolkit's own classes have GTK widgets.
template <typename T>
bool isExactly(const Object& object) {
  return typeid(object) == typeid(T);
}
// The middle of a view in its window's coordinates, where the driver clicks too.
Point centreInWindow(const View& view);
// A press and release in the middle of the view, as the driver's click.
void clickModel(View& view);
// A button's text longer than its frame is cut with an ellipsis rather than widening the control;
// centred, not on the baseline, a taller script (Japanese) keeps the height the model gives.
void fitLabelOf(GtkWidget* button);
// Sets a button's label when it changed (GTK makes a new label child each time).
void setButtonLabel(GtkWidget* button, const std::string& title);
void setSensitive(GtkWidget* widget, bool on);
void setToggleActive(GtkWidget* toggle, bool on);

}  // namespace orvel::ui::gtk::detail
