// The toolkit's own classes as interface files name them, with their attributes and nesting.
#include <cfloat>
#include <cmath>
#include <map>

#include "orvel/ui/box.h"
#include "orvel/ui/button.h"
#include "orvel/ui/class_registry.h"
#include "orvel/ui/combo_box.h"
#include "orvel/ui/controllers.h"
#include "orvel/ui/matrix.h"
#include "orvel/ui/menu.h"
#include "orvel/ui/pop_up_button.h"
#include "orvel/ui/progress_indicator.h"
#include "orvel/ui/scroll_view.h"
#include "orvel/ui/segmented_control.h"
#include "orvel/ui/tab_view.h"
#include "orvel/ui/table_view.h"
#include "orvel/ui/text_field.h"
#include "orvel/ui/window.h"

namespace orvel::ui {

namespace {

using Error = std::optional<std::string>;
using Setter = ClassInfo::AttributeSetter;

// A nested element that only carries settings for its parent (a segment, a combo box item).
class Settings : public Object {
 public:
  // The registry makes these under two kinds, Item and Segment. A parent tells them apart by
  // className, since a cast to Settings accepts both.
  explicit Settings(std::string kind) : kind_(std::move(kind)) {}
  std::string className() const override { return kind_; }
  // Attribute text keyed by attribute name. The parent's addChild copies it out, so the values
  // have to be in place before the element is attached.
  std::map<std::string, std::string> values;
  std::shared_ptr<Menu> menu;  // a segment's menu

 private:
  std::string kind_;
};

// The cast to a reference throws std::bad_cast when the object is of an unrelated class, so a
// setter must be registered only for classes whose objects are a T. It never returns a null to
// check for.
template <typename T>
T& as(Object& o) {
  return dynamic_cast<T&>(o);
}

// Wraps a setter that takes the text as it stands, so it has no error to report. Callers name T
// explicitly, which lets a lambda convert to the function pointer; that works only while the
// lambda captures nothing.
template <typename T>
Setter text(void (*apply)(T&, const std::string&)) {
  return [apply](Object& o, const std::string& v, LoadContext&) -> Error {
    apply(as<T>(o), v);
    return std::nullopt;
  };
}

// An attribute read by `parse`; `expected` names its form in the error text.
template <typename T, typename V, typename Parse>
Setter parsed(Parse parse, const char* expected, void (*apply)(T&, V)) {
  // The parser returns an optional and the setter runs only when it holds a value, so a refused
  // text leaves the object unchanged. V is the type the setter takes, and the parsed value must
  // convert to it.
  return [parse, expected, apply](Object& o, const std::string& v, LoadContext&) -> Error {
    const auto value = parse(v);
    // This asks whether parsing failed, not what the value is: for a flag, a parsed "no" is a
    // present value of false and goes on to the setter.
    if (!value) return std::string("expected ") + expected + ", found \"" + v + "\"";
    apply(as<T>(o), *value);
    return std::nullopt;
  };
}

template <typename T>
Setter flag(void (*apply)(T&, bool)) {
  return parsed(attributes::boolean, "yes or no", apply);
}

// Adds no range check of its own. A setter with a limit applies it inside its lambda, as the
// columns attribute of Matrix does.
template <typename T>
Setter integer(void (*apply)(T&, int)) {
  return parsed(attributes::integer, "a whole number", apply);
}

template <typename T>
Setter number(void (*apply)(T&, double)) {
  return parsed(attributes::number, "a number", apply);
}

template <typename T>
Setter size(void (*apply)(T&, Size)) {
  return parsed(attributes::size, "\"width height\"", apply);
}

template <typename T>
Setter rect(void (*apply)(T&, Rect)) {
  return parsed(attributes::rect, "\"x y width height\"", apply);
}

// One of named values, or its number.
template <typename T>
Setter choice(std::map<std::string, int> names, void (*apply)(T&, int)) {
  // The map moves into the closure because the setter outlives this call. Names are tried first,
  // then a number, which must be one of the listed values: with left 0, center 1 and right 2, "2"
  // means right and "7" is an error. That check is what keeps the casts to enum types in the
  // callers within the listed values.
  return [names = std::move(names), apply](Object& o, const std::string& v, LoadContext&) -> Error {
    if (const auto found = names.find(v); found != names.end()) {
      apply(as<T>(o), found->second);
      return std::nullopt;
    }
    if (const auto i = attributes::integer(v)) {
      for (const auto& [name, value] : names) {
        if (value == *i) {
          apply(as<T>(o), *i);
          return std::nullopt;
        }
      }
    }
    // The map is sorted by name, so the message lists the choices alphabetically and not as
    // written at the call: center, left, right.
    std::string known;
    for (const auto& [name, value] : names) known += (known.empty() ? "" : ", ") + name;
    return "expected one of " + known + ", found \"" + v + "\"";
  };
}

template <typename T>
Setter color(void (*apply)(T&, Color)) {
  return parsed(Color::fromHex, "a colour as #rrggbb or #rrggbbaa", apply);
}

template <typename T>
Setter image(void (*apply)(T&, std::shared_ptr<Image>)) {
  return [apply](Object& o, const std::string& v, LoadContext& context) -> Error {
    std::string error;
    // The load context finds the picture and words the failure, which is passed on unchanged. The
    // setter is reached only with a picture in hand, so a failed lookup does not clear an image
    // set before.
    auto picture = context.image(v, error);
    if (!picture) return error;
    apply(as<T>(o), std::move(picture));
    return std::nullopt;
  };
}

// Autoresizing as a number of bits or as words.
Setter autoresizing() {
  return [](Object& o, const std::string& v, LoadContext&) -> Error {
    // A whole number is taken as the mask itself. The limit of 63 is six bits all set, as many as
    // there are words in the table below.
    if (const auto bits = attributes::integer(v)) {
      if (*bits < 0 || *bits > 63) return "autoresizing bits run from 0 to 63, found " + v;
      as<View>(o).setAutoresizingMask(static_cast<unsigned>(*bits));
      return std::nullopt;
    }
    static const std::map<std::string, unsigned, std::less<>> names{
        {"minX", MinXMargin}, {"width", WidthSizable},   {"maxX", MaxXMargin},
        {"minY", MinYMargin}, {"height", HeightSizable}, {"maxY", MaxYMargin}};
    unsigned mask = 0;
    std::size_t at = 0;
    while (at < v.size()) {
      // For the last word find returns npos, and std::min brings that down to v.size(). Without
      // it, end + 1 would wrap to 0 and the loop would start again without end. For "width height"
      // the first pass has end 5 and at 6, the second has end 12 and at 13, which stops the loop.
      const auto end = std::min(v.find(' ', at), v.size());
      const std::string word = v.substr(at, end - at);
      at = end + 1;
      // Leading or doubled spaces produce an empty word, which is skipped and not reported as
      // unknown.
      if (word.empty()) continue;
      const auto found = names.find(word);
      if (found == names.end())
        return "unknown autoresizing part \"" + word + "\" (minX width maxX minY height maxY)";
      // Words are combined with OR, so order does not matter and a repeated word changes nothing.
      // The view gets the mask only after the whole list is read, so an unknown word leaves its
      // old mask in place.
      mask |= found->second;
    }
    as<View>(o).setAutoresizingMask(mask);
    return std::nullopt;
  };
}

// Buttons and menu items share this setter, so the callback takes a plain Object and casts it to
// its own class.
Setter keyEquivalent(void (*apply)(Object&, std::string)) {
  return [apply](Object& o, const std::string& v, LoadContext&) -> Error {
    // The two names become the control characters carriage return and escape. Other text is
    // measured in bytes, not characters, because one character takes up to four bytes in UTF-8.
    if (v == "Return")
      apply(o, "\r");
    else if (v == "Escape")
      apply(o, "\x1b");
    else if (v.size() <= 4)
      apply(o, v);  // one character, as UTF-8
    else
      return "a key equivalent is Return, Escape or one character, found \"" + v + "\"";
    return std::nullopt;
  };
}

// The common refusal for a child of the wrong kind. Both names come from className, so a nested
// setting is reported by its kind, such as Item. The child is dereferenced and must not be null.
Error wrongChild(Object& parent, const std::shared_ptr<Object>& child) {
  return parent.className() + " cannot hold a " + child->className();
}

// The view is added to parent, while parentObject is the one named in an error. They differ where
// a class keeps nested views in an inner content view: a Box passes that view and itself, so the
// message names the Box the user wrote and not the view inside it.
Error addViewTo(View& parent, Object& parentObject, const std::shared_ptr<Object>& child) {
  auto view = std::dynamic_pointer_cast<View>(child);
  if (!view) return wrongChild(parentObject, child);
  parent.addSubview(std::move(view));
  return std::nullopt;
}

// Fills in the name, the parent's name and a factory. T needs a default constructor, because the
// factory passes no arguments. Attributes and addChild are left for the caller, and so is
// replacing the factory where a class needs a special start.
template <typename T>
ClassInfo classInfo(std::string name, std::string parent) {
  ClassInfo info;
  info.name = std::move(name);
  info.parent = std::move(parent);
  info.make = [] { return std::make_shared<T>(); };
  return info;
}

}  // namespace

// Each class is added after the one it names as parent, and its ClassInfo is filled in completely
// before add is called. The numbers paired with names in the choice attributes are cast straight
// to enum types, so they must be kept equal to the enum values; the compiler does not check this.
void ClassRegistry::addStandardClasses() {
  // The template needs some type it can construct, but the factory it builds is dropped on the
  // next line, so the type chosen here has no effect.
  ClassInfo object = classInfo<ObjectController>("Object", "");
  object.make = nullptr;  // abstract
  add(object);

  ClassInfo view = classInfo<View>("View", "Object");
  view.attributes = {
      {"frame", rect<View>([](View& v, Rect r) { v.setFrame(r); })},
      {"tag", integer<View>([](View& v, int t) { v.setTag(t); })},
      {"toolTip", text<View>([](View& v, const std::string& t) { v.setToolTip(t); })},
      {"hidden", flag<View>([](View& v, bool b) { v.setHidden(b); })},
      {"autoresizing", autoresizing()},
      {"autoresizesSubviews", flag<View>([](View& v, bool b) { v.setAutoresizesSubviews(b); })},
      {"postsFrameChanges", flag<View>([](View& v, bool b) { v.setPostsFrameChangedNotifications(b); })},
      {"flipped", flag<View>([](View& v, bool b) { v.setFlipped(b); })},
  };
  // A plain View takes nested views itself, so it is both the receiver and the name used in an
  // error.
  view.addChild = [](Object& parent, const std::shared_ptr<Object>& child) {
    return addViewTo(as<View>(parent), parent, child);
  };
  add(view);

  ClassInfo control = classInfo<Control>("Control", "View");
  // Controls draw their own content; nesting is only for what a control holds (items, cells ...).
  control.addChild = [](Object& parent, const std::shared_ptr<Object>& child) {
    return wrongChild(parent, child);
  };
  control.attributes = {
      {"enabled", flag<Control>([](Control& c, bool b) { c.setEnabled(b); })},
      {"stringValue", text<Control>([](Control& c, const std::string& t) { c.setStringValue(t); })},
      {"font", text<Control>([](Control& c, const std::string& t) { c.setFont(Font{t}); })},
      {"alignment",
       choice<Control>({{"left", 0}, {"center", 1}, {"right", 2}},
                       [](Control& c, int a) { c.setAlignment(static_cast<TextAlignment>(a)); })},
      {"controlSize",
       choice<Control>({{"regular", 0}, {"small", 1}, {"mini", 2}},
                       [](Control& c, int s) { c.setControlSize(static_cast<ControlSize>(s)); })},
  };
  add(control);

  ClassInfo field = classInfo<TextField>("TextField", "Control");
  // The text attribute calls the same setter as stringValue on Control. If an element gives both,
  // the one applied last wins.
  field.attributes = {
      {"text", text<TextField>([](TextField& f, const std::string& t) { f.setStringValue(t); })},
      {"placeholder", text<TextField>([](TextField& f, const std::string& t) { f.setPlaceholder(t); })},
      {"editable", flag<TextField>([](TextField& f, bool b) { f.setEditable(b); })},
      {"selectable", flag<TextField>([](TextField& f, bool b) { f.setSelectable(b); })},
      {"bezeled", flag<TextField>([](TextField& f, bool b) { f.setBezeled(b); })},
      {"drawsBackground", flag<TextField>([](TextField& f, bool b) { f.setDrawsBackground(b); })},
      {"secure", flag<TextField>([](TextField& f, bool b) { f.setSecure(b); })},
      {"wraps", flag<TextField>([](TextField& f, bool b) { f.setWraps(b); })},
      {"sendsActionOnEndEditing",
       flag<TextField>([](TextField& f, bool b) { f.setSendsActionOnEndEditing(b); })},
      {"textColor", color<TextField>([](TextField& f, Color c) { f.setTextColor(c); })},
      {"backgroundColor", color<TextField>([](TextField& f, Color c) { f.setBackgroundColor(c); })},
  };
  add(field);
  // Label and SecureTextField are text fields that start in a different state. They differ from
  // TextField in their factory and add no attributes of their own.
  ClassInfo label = classInfo<TextField>("Label", "TextField");
  label.make = [] { return TextField::label({}, {}); };
  add(label);
  ClassInfo secure = classInfo<TextField>("SecureTextField", "TextField");
  secure.make = [] {
    auto f = std::make_shared<TextField>();
    // Set in the factory, so the field is already secure before any attribute, including its text,
    // is applied.
    f->setSecure(true);
    return f;
  };
  add(secure);

  ClassInfo button = classInfo<Button>("Button", "Control");
  // Mixed is -1 in the state list, so "-1" is accepted there as a number. The other numbered lists
  // here start at 0, and a value past their end, such as "6" for imagePosition, is refused.
  button.attributes = {
      {"title", text<Button>([](Button& b, const std::string& t) { b.setTitle(t); })},
      {"type", choice<Button>({{"push", 0}, {"toggle", 1}, {"check", 2}, {"radio", 3}},
                              [](Button& b, int t) { b.setButtonType(static_cast<ButtonType>(t)); })},
      {"state",
       choice<Button>({{"off", 0}, {"on", 1}, {"mixed", -1}}, [](Button& b, int s) { b.setState(s); })},
      {"allowsMixedState", flag<Button>([](Button& b, bool on) { b.setAllowsMixedState(on); })},
      {"key", keyEquivalent([](Object& o, std::string k) { as<Button>(o).setKeyEquivalent(std::move(k)); })},
      {"image", image<Button>([](Button& b, std::shared_ptr<Image> i) { b.setImage(std::move(i)); })},
      {"imagePosition",
       choice<Button>({{"none", 0}, {"only", 1}, {"left", 2}, {"right", 3}, {"above", 4}, {"below", 5}},
                      [](Button& b, int p) { b.setImagePosition(static_cast<ImagePosition>(p)); })},
      {"bordered", flag<Button>([](Button& b, bool on) { b.setBordered(on); })},
  };
  // A menu inside a button is its cell's menu.
  button.addChild = [](Object& parent, const std::shared_ptr<Object>& child) -> Error {
    auto menu = std::dynamic_pointer_cast<Menu>(child);
    if (!menu) return wrongChild(parent, child);
    as<Button>(parent).cell()->setMenu(std::move(menu));
    return std::nullopt;
  };
  add(button);

  ClassInfo popUp = classInfo<PopUpButton>("PopUpButton", "Button");
  popUp.attributes = {
      {"pullsDown", flag<PopUpButton>([](PopUpButton& p, bool b) { p.setPullsDown(b); })},
      {"selectedIndex", integer<PopUpButton>([](PopUpButton& p, int i) { p.selectItemAt(i); })},
  };
  popUp.addChild = [](Object& parent, const std::shared_ptr<Object>& child) -> Error {
    // Items are nested directly in the pop-up, with no Menu element between, and go into the menu
    // the button already has. A Menu element, which a plain Button accepts, is refused here.
    auto item = std::dynamic_pointer_cast<MenuItem>(child);
    if (!item) return wrongChild(parent, child);
    auto& p = as<PopUpButton>(parent);
    p.menu()->addItem(std::move(item));
    // An index below 0 means nothing is selected, so the first item added becomes the selection.
    // Once an item is selected, further ones leave the choice alone.
    if (p.indexOfSelectedItem() < 0) p.selectItemAt(0);
    return std::nullopt;
  };
  add(popUp);

  ClassInfo combo = classInfo<ComboBox>("ComboBox", "TextField");
  combo.attributes = {
      {"usesDataSource", flag<ComboBox>([](ComboBox& c, bool b) { c.setUsesDataSource(b); })}};
  combo.addChild = [](Object& parent, const std::shared_ptr<Object>& child) -> Error {
    auto* item = dynamic_cast<Settings*>(child.get());
    // The cast alone would let a Segment through, since it is a Settings object too; the kind has
    // to be compared as well.
    if (!item || item->className() != "Item") return wrongChild(parent, child);
    // Only the text is taken from the Item, not the object. An Item without a value attribute
    // still adds an entry, because operator[] supplies an empty string.
    as<ComboBox>(parent).addItemWithObjectValue(PropertyValue(item->values["value"]));
    return std::nullopt;
  };
  add(combo);
  ClassInfo item = classInfo<ObjectController>("Item", "Object");
  // Replaces the factory from the line above, so the ObjectController type is never created for an
  // Item. What is made is a plain holder of text for the combo box to read.
  item.make = [] { return std::make_shared<Settings>("Item"); };
  item.attributes = {{"value", [](Object& o, const std::string& v, LoadContext&) -> Error {
                        as<Settings>(o).values["value"] = v;
                        return std::nullopt;
                      }}};
  add(item);

  ClassInfo cell = classInfo<Cell>("Cell", "Object");
  // The button list holds only check and radio, with the same numbers 2 and 3 as in the type list
  // of Button, so "push" or "0" is an error for a cell. Here imagePosition is a bare number with
  // no names and no list to check it against, unlike the one on Button.
  cell.attributes = {
      {"title", text<Cell>([](Cell& c, const std::string& t) { c.setTitle(t); })},
      {"value", text<Cell>([](Cell& c, const std::string& t) { c.setObjectValue(PropertyValue(t)); })},
      {"tag", integer<Cell>([](Cell& c, int t) { c.setTag(t); })},
      {"state", choice<Cell>({{"off", 0}, {"on", 1}, {"mixed", -1}}, [](Cell& c, int s) { c.setState(s); })},
      {"enabled", flag<Cell>([](Cell& c, bool b) { c.setEnabled(b); })},
      {"toolTip", text<Cell>([](Cell& c, const std::string& t) { c.setToolTip(t); })},
      {"type", choice<Cell>({{"null", 0}, {"text", 1}, {"image", 2}},
                            [](Cell& c, int t) { c.setType(static_cast<CellType>(t)); })},
      {"imagePosition", integer<Cell>([](Cell& c, int p) { c.setImagePosition(p); })},
      {"button", choice<Cell>({{"check", 2}, {"radio", 3}},
                              [](Cell& c, int t) { c.setButtonType(static_cast<ButtonType>(t)); })},
  };
  add(cell);
  add(classInfo<FormCell>("FormCell", "Cell"));

  ClassInfo matrix = classInfo<Matrix>("Matrix", "Control");
  // The column count is raised to at least 1 before the cast to an unsigned type: "0" and "-3"
  // both give 1. Casting -3 directly would give a huge count.
  matrix.attributes = {
      {"mode", choice<Matrix>({{"radio", 0}, {"highlight", 1}, {"list", 2}, {"track", 3}},
                              [](Matrix& m, int mode) { m.setMode(static_cast<MatrixMode>(mode)); })},
      {"columns",
       integer<Matrix>([](Matrix& m, int c) { m.setColumns(static_cast<std::size_t>(std::max(1, c))); })},
      {"cellSize", size<Matrix>([](Matrix& m, Size s) { m.setCellSize(s); })},
      {"spacing", size<Matrix>([](Matrix& m, Size s) { m.setIntercellSpacing(s); })},
      {"autosizesCells", flag<Matrix>([](Matrix& m, bool b) { m.setAutosizesCells(b); })},
  };
  matrix.addChild = [](Object& parent, const std::shared_ptr<Object>& child) -> Error {
    auto c = std::dynamic_pointer_cast<Cell>(child);
    if (!c) return wrongChild(parent, child);
    as<Matrix>(parent).addCell(std::move(c));
    return std::nullopt;
  };
  add(matrix);
  ClassInfo form = classInfo<Form>("Form", "Matrix");
  form.addChild = [](Object& parent, const std::shared_ptr<Object>& child) -> Error {
    // Narrower than Matrix: a plain Cell is accepted there but refused in a Form.
    auto c = std::dynamic_pointer_cast<FormCell>(child);
    if (!c) return wrongChild(parent, child);
    as<Form>(parent).addCell(std::move(c));
    return std::nullopt;
  };
  add(form);

  ClassInfo segmented = classInfo<SegmentedControl>("SegmentedControl", "Control");
  // The index is checked against the segments present when this setter runs, so it has to be
  // applied after the nested segments are attached. With none attached yet, "1" is out of range
  // and becomes -1, no selection.
  segmented.attributes = {
      {"selected", integer<SegmentedControl>([](SegmentedControl& s, int i) { s.setSelectedSegment(i); })}};
  segmented.addChild = [](Object& parent, const std::shared_ptr<Object>& child) -> Error {
    auto* segment = dynamic_cast<Settings*>(child.get());
    if (!segment || segment->className() != "Segment") return wrongChild(parent, child);
    auto& s = as<SegmentedControl>(parent);
    // The old count is the new segment's index. The control has to grow before the setters below
    // run, since they ignore an index out of range: with 2 segments, i is 2, the count becomes 3
    // and slot 2 is filled. Growing cannot disturb the selection, which is dropped only when the
    // count falls to its index or below.
    const std::size_t i = s.segmentCount();
    s.setSegmentCount(i + 1);
    s.setLabel(segment->values["label"], i);
    // Width and tag are set only when their text parses; otherwise the new segment keeps its
    // defaults. The narrowing to float is covered by the range check in the width attribute of
    // Segment.
    if (const auto w = attributes::number(segment->values["width"])) s.setWidth(static_cast<float>(*w), i);
    if (const auto t = attributes::integer(segment->values["tag"])) s.setTag(*t, i);
    // Comparing with "no" is enough because the Segment attribute stores only "yes" or "no",
    // whatever accepted spelling was used. A segment without the attribute keeps its default.
    if (segment->values["enabled"] == "no") s.setEnabled(false, i);
    if (segment->menu) s.setMenu(segment->menu, i);
    return std::nullopt;
  };
  add(segmented);
  ClassInfo segment = classInfo<ObjectController>("Segment", "Object");
  segment.make = [] { return std::make_shared<Settings>("Segment"); };
  segment.addChild = [](Object& parent, const std::shared_ptr<Object>& child) -> Error {
    auto menu = std::dynamic_pointer_cast<Menu>(child);
    if (!menu) return wrongChild(parent, child);
    // The menu waits here until the segment is attached, when the control takes a shared pointer
    // to it. It therefore has to be nested in the segment before the segment is nested in the
    // control.
    as<Settings>(parent).menu = std::move(menu);
    return std::nullopt;
  };
  // Values are checked here, while an error can still name the bad text, and kept as text. When
  // the segment is attached, the control parses them again and reports no errors.
  for (const char* name : {"label", "width", "tag", "enabled"}) {
    const std::string key = name;
    // The key is captured by value, as the setter outlives the loop. For a width, the comparison
    // with FLT_MAX also refuses infinity and NaN, because a comparison with NaN is false. A double
    // beyond the range of float must not reach the later cast, whose result would be undefined.
    segment.attributes[key] = [key](Object& o, const std::string& v, LoadContext&) -> Error {
      // A segment's width is a float: a larger number has no value there.
      if (key == "width" && !(attributes::number(v) && std::fabs(*attributes::number(v)) <= FLT_MAX))
        return "expected a number, found \"" + v + "\"";
      if (key == "tag" && !attributes::integer(v)) return "expected a whole number, found \"" + v + "\"";
      if (key == "enabled" && !attributes::boolean(v)) return "expected yes or no, found \"" + v + "\"";
      // The two spellings written here are what the control compares against, so changing them
      // means changing that test too.
      as<Settings>(o).values[key] = key == "enabled" ? (*attributes::boolean(v) ? "yes" : "no") : v;
      return std::nullopt;
    };
  }
  add(segment);

  ClassInfo progress = classInfo<ProgressIndicator>("ProgressIndicator", "View");
  progress.attributes = {
      {"min", number<ProgressIndicator>([](ProgressIndicator& p, double v) { p.setMinValue(v); })},
      {"max", number<ProgressIndicator>([](ProgressIndicator& p, double v) { p.setMaxValue(v); })},
      {"value", number<ProgressIndicator>([](ProgressIndicator& p, double v) { p.setDoubleValue(v); })},
      {"indeterminate", flag<ProgressIndicator>([](ProgressIndicator& p, bool b) { p.setIndeterminate(b); })},
  };
  add(progress);

  ClassInfo box = classInfo<Box>("Box", "View");
  box.attributes = {
      {"title", text<Box>([](Box& b, const std::string& t) { b.setTitle(t); })},
      {"boxType",
       choice<Box>({{"primary", 0}, {"secondary", 1}, {"separator", 2}, {"oldStyle", 3}, {"custom", 4}},
                   [](Box& b, int t) { b.setBoxType(static_cast<BoxType>(t)); })},
      {"borderType", choice<Box>({{"none", 0}, {"line", 1}, {"bezel", 2}, {"groove", 3}},
                                 [](Box& b, int t) { b.setBorderType(static_cast<BorderType>(t)); })},
      {"titlePosition",
       choice<Box>({{"none", 0},
                    {"aboveTop", 1},
                    {"atTop", 2},
                    {"belowTop", 3},
                    {"aboveBottom", 4},
                    {"atBottom", 5},
                    {"belowBottom", 6}},
                   [](Box& b, int p) { b.setTitlePosition(static_cast<TitlePosition>(p)); })},
      {"margins", size<Box>([](Box& b, Size s) { b.setContentViewMargins(s); })},
  };
  box.addChild = [](Object& parent, const std::shared_ptr<Object>& child) {
    // Nested views go into the box's content view, not the box itself. That view is dereferenced
    // without a check, so a new Box must already have one.
    return addViewTo(*as<Box>(parent).contentView(), parent, child);
  };
  add(box);

  ClassInfo tabView = classInfo<TabView>("TabView", "View");
  // The numbers skip 5, so "5" is refused while "6" means noTabsNoBorder. Keep the gap: the value
  // is cast directly to the enum.
  tabView.attributes = {
      {"type",
       choice<TabView>(
           {{"top", 0}, {"left", 1}, {"bottom", 2}, {"right", 3}, {"noTabs", 4}, {"noTabsNoBorder", 6}},
           [](TabView& t, int type) { t.setTabViewType(static_cast<TabViewType>(type)); })},
  };
  tabView.addChild = [](Object& parent, const std::shared_ptr<Object>& child) -> Error {
    auto tab = std::dynamic_pointer_cast<TabViewItem>(child);
    if (!tab) return wrongChild(parent, child);
    as<TabView>(parent).addTabViewItem(std::move(tab));
    return std::nullopt;
  };
  add(tabView);
  ClassInfo tabItem = classInfo<TabViewItem>("TabViewItem", "Object");
  tabItem.make = [] {
    auto tab = std::make_shared<TabViewItem>();
    // Nested views go into the item's view, which addChild dereferences, so the factory gives
    // every item one from the start.
    tab->setView(std::make_shared<View>());
    return tab;
  };
  tabItem.attributes = {
      {"label", text<TabViewItem>([](TabViewItem& t, const std::string& l) { t.setLabel(l); })},
      {"identifier", text<TabViewItem>([](TabViewItem& t, const std::string& i) { t.setIdentifier(i); })},
  };
  tabItem.addChild = [](Object& parent, const std::shared_ptr<Object>& child) {
    return addViewTo(*as<TabViewItem>(parent).view(), parent, child);
  };
  add(tabItem);

  ClassInfo table = classInfo<TableView>("TableView", "Control");
  table.attributes = {
      {"rowHeight", number<TableView>([](TableView& t, double h) { t.setRowHeight(h); })},
      {"header", flag<TableView>([](TableView& t, bool b) { t.setHasHeader(b); })},
      {"grid", flag<TableView>([](TableView& t, bool b) { t.setUsesGrid(b); })},
      {"allowsEmptySelection", flag<TableView>([](TableView& t, bool b) { t.setAllowsEmptySelection(b); })},
      {"spacing", size<TableView>([](TableView& t, Size s) { t.setIntercellSpacing(s); })},
  };
  table.addChild = [](Object& parent, const std::shared_ptr<Object>& child) -> Error {
    auto column = std::dynamic_pointer_cast<TableColumn>(child);
    if (!column) return wrongChild(parent, child);
    as<TableView>(parent).addTableColumn(std::move(column));
    return std::nullopt;
  };
  add(table);
  ClassInfo column = classInfo<TableColumn>("TableColumn", "Object");
  column.make = [] { return std::make_shared<TableColumn>(); };
  // Two of these settings belong to the column's cells and not to the column: the title goes to
  // the header cell and the line break mode to the data cell. Both cells must exist as soon as a
  // column is made.
  column.attributes = {
      {"identifier", text<TableColumn>([](TableColumn& c, const std::string& i) { c.setIdentifier(i); })},
      {"title", text<TableColumn>([](TableColumn& c, const std::string& t) { c.headerCell()->setTitle(t); })},
      {"width", number<TableColumn>([](TableColumn& c, double w) { c.setWidth(w); })},
      {"minWidth", number<TableColumn>([](TableColumn& c, double w) { c.setMinWidth(w); })},
      {"editable", flag<TableColumn>([](TableColumn& c, bool b) { c.setEditable(b); })},
      {"hidden", flag<TableColumn>([](TableColumn& c, bool b) { c.setHidden(b); })},
      {"lineBreakMode",
       choice<TableColumn>(
           {{"clipping", 0}, {"truncatingHead", 1}, {"truncatingMiddle", 2}, {"truncatingTail", 3}},
           [](TableColumn& c, int m) { c.dataCell()->setLineBreakMode(static_cast<LineBreakMode>(m)); })},
  };
  add(column);

  ClassInfo scroll = classInfo<ScrollView>("ScrollView", "View");
  scroll.attributes = {
      {"verticalScroller", flag<ScrollView>([](ScrollView& s, bool b) { s.setHasVerticalScroller(b); })},
      {"horizontalScroller", flag<ScrollView>([](ScrollView& s, bool b) { s.setHasHorizontalScroller(b); })},
  };
  scroll.addChild = [](Object& parent, const std::shared_ptr<Object>& child) -> Error {
    auto document = std::dynamic_pointer_cast<View>(child);
    auto& s = as<ScrollView>(parent);
    if (!document) return wrongChild(parent, child);
    // A second view is an error and does not replace the first. The kind is tested before this, so
    // a child that is not a view gets the usual refusal even when the scroll view is full.
    if (s.documentView()) return std::string("a ScrollView holds one document view");
    s.setDocumentView(std::move(document));
    return std::nullopt;
  };
  add(scroll);

  ClassInfo textView = classInfo<TextView>("TextView", "View");
  textView.attributes = {
      {"string", text<TextView>([](TextView& t, const std::string& s) { t.setString(s); })},
      {"editable", flag<TextView>([](TextView& t, bool b) { t.setEditable(b); })},
  };
  add(textView);

  ClassInfo imageView = classInfo<ImageView>("ImageView", "Control");
  imageView.attributes = {
      {"image", image<ImageView>([](ImageView& v, std::shared_ptr<Image> i) { v.setImage(std::move(i)); })},
      {"scaling",
       choice<ImageView>({{"down", 0}, {"axes", 1}, {"none", 2}, {"upOrDown", 3}},
                         [](ImageView& v, int s) { v.setImageScaling(static_cast<ImageScaling>(s)); })},
  };
  add(imageView);

  ClassInfo menu = classInfo<Menu>("Menu", "Object");
  menu.attributes = {{"title", text<Menu>([](Menu& m, const std::string& t) { m.setTitle(t); })}};
  // Takes items only. A Menu cannot be nested straight inside another Menu; it has to go inside a
  // MenuItem, which holds it as a submenu.
  menu.addChild = [](Object& parent, const std::shared_ptr<Object>& child) -> Error {
    auto entry = std::dynamic_pointer_cast<MenuItem>(child);
    if (!entry) return wrongChild(parent, child);
    as<Menu>(parent).addItem(std::move(entry));
    return std::nullopt;
  };
  add(menu);
  ClassInfo menuItem = classInfo<MenuItem>("MenuItem", "Object");
  menuItem.attributes = {
      {"title", text<MenuItem>([](MenuItem& m, const std::string& t) { m.setTitle(t); })},
      {"key",
       keyEquivalent([](Object& o, std::string k) { as<MenuItem>(o).setKeyEquivalent(std::move(k)); })},
      {"tag", integer<MenuItem>([](MenuItem& m, int t) { m.setTag(t); })},
      {"state",
       choice<MenuItem>({{"off", 0}, {"on", 1}, {"mixed", -1}}, [](MenuItem& m, int s) { m.setState(s); })},
      {"enabled", flag<MenuItem>([](MenuItem& m, bool b) { m.setEnabled(b); })},
      {"hidden", flag<MenuItem>([](MenuItem& m, bool b) { m.setHidden(b); })},
  };
  menuItem.addChild = [](Object& parent, const std::shared_ptr<Object>& child) -> Error {
    auto submenu = std::dynamic_pointer_cast<Menu>(child);
    auto& entry = as<MenuItem>(parent);
    if (!submenu) return wrongChild(parent, child);
    // As with the scroll view, a second child is reported and the first one stays.
    if (entry.submenu()) return std::string("a MenuItem holds one submenu");
    entry.setSubmenu(std::move(submenu));
    return std::nullopt;
  };
  add(menuItem);
  ClassInfo separator = classInfo<MenuItem>("MenuSeparator", "MenuItem");
  // A separator comes from MenuItem's own function but is still a MenuItem, so a Menu accepts it
  // through the same cast as any other item.
  separator.make = [] { return MenuItem::separator(); };
  add(separator);

  ClassInfo window = classInfo<Window>("Window", "Object");
  // The frame attribute gives the content area, and the window's outer frame is worked out from
  // it, so "0 0 400 300" asks for 400 by 300 of content. The levels use the named constants
  // instead of literal numbers, so they follow any change to those constants.
  window.attributes = {
      {"title", text<Window>([](Window& w, const std::string& t) { w.setTitle(t); })},
      {"frame", rect<Window>([](Window& w, Rect r) { w.setFrame(w.frameRectForContentRect(r)); })},
      {"style",
       [](Object& o, const std::string& v, LoadContext&) -> Error {
         // Only words are accepted here, not a number as for autoresizing: "3" is reported as an
         // unknown window style.
         static const std::map<std::string, unsigned, std::less<>> names{{"borderless", Borderless},
                                                                         {"titled", Titled},
                                                                         {"closable", Closable},
                                                                         {"miniaturizable", Miniaturizable},
                                                                         {"resizable", Resizable}};
         unsigned style = 0;
         std::size_t at = 0;
         while (at < v.size()) {
           // The same splitting as for autoresizing, with the same need to bring npos down to
           // v.size() before adding 1.
           const auto end = std::min(v.find(' ', at), v.size());
           const std::string word = v.substr(at, end - at);
           at = end + 1;
           if (word.empty()) continue;
           const auto found = names.find(word);
           if (found == names.end()) return "unknown window style \"" + word + "\"";
           style |= found->second;
         }
         // The new mask replaces the old one completely, so a style left out of the list is
         // switched off. "titled closable" gives just those two bits, and an empty value gives 0.
         // An unknown word returns earlier and leaves the window's style unchanged.
         as<Window>(o).setStyleMask(style);
         return std::nullopt;
       }},
      {"minSize", size<Window>([](Window& w, Size s) { w.setMinSize(s); })},
      {"maxSize", size<Window>([](Window& w, Size s) { w.setMaxSize(s); })},
      {"level", choice<Window>({{"normal", NormalLevel},
                                {"floating", FloatingLevel},
                                {"modalPanel", ModalPanelLevel},
                                {"status", StatusLevel}},
                               [](Window& w, int l) { w.setLevel(l); })},
      {"alpha", number<Window>([](Window& w, double a) { w.setAlphaValue(a); })},
      {"opaque", flag<Window>([](Window& w, bool b) { w.setOpaque(b); })},
      {"hasShadow", flag<Window>([](Window& w, bool b) { w.setHasShadow(b); })},
      {"movableByBackground", flag<Window>([](Window& w, bool b) { w.setMovableByWindowBackground(b); })},
      {"backgroundColor", color<Window>([](Window& w, Color c) { w.setBackgroundColor(c); })},
  };
  window.addChild = [](Object& parent, const std::shared_ptr<Object>& child) -> Error {
    auto& w = as<Window>(parent);
    // Drawers are picked out first because they are attached to the window itself. Any other child
    // has to be a view and goes into the content view.
    if (auto drawer = std::dynamic_pointer_cast<Drawer>(child)) {
      w.addDrawer(std::move(drawer));
      return std::nullopt;
    }
    return addViewTo(*w.contentView(), parent, child);
  };
  add(window);
  ClassInfo drawer = classInfo<Drawer>("Drawer", "Object");
  drawer.attributes = {
      {"contentSize", size<Drawer>([](Drawer& d, Size s) { d.setContentSize(s); })},
      {"maxContentSize", size<Drawer>([](Drawer& d, Size s) { d.setMaxContentSize(s); })},
      {"minContentSize", size<Drawer>([](Drawer& d, Size s) { d.setMinContentSize(s); })},
  };
  drawer.addChild = [](Object& parent, const std::shared_ptr<Object>& child) -> Error {
    auto& d = as<Drawer>(parent);
    // The content view is made when the first child arrives, and later children share it. Without
    // this step the dereference below would fail on a drawer that has none. A child that is then
    // refused leaves the new, empty view in place.
    if (!d.contentView()) d.setContentView(std::make_shared<View>());
    return addViewTo(*d.contentView(), parent, child);
  };
  add(drawer);

  ClassInfo objectController = classInfo<ObjectController>("ObjectController", "Object");
  objectController.attributes = {
      {"editable", flag<ObjectController>([](ObjectController& c, bool b) { c.setEditable(b); })}};
  add(objectController);
  // Adds nothing of its own beyond the factory; the parent name ties it to ObjectController, which
  // is where the editable attribute is described.
  add(classInfo<ArrayController>("ArrayController", "ObjectController"));
}

}  // namespace orvel::ui
