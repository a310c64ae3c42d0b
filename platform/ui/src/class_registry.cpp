/*
 * Keeps a table of classes by name, each with a parent name, a factory, attribute setters and a
 * child adder, and answers questions about them by walking from a class up its parents. Parents
 * are linked by name only, so they are looked up again at every step. The second half turns
 * attribute text into numbers, flags, rectangles and sizes, giving no value for text that does not
 * fit exactly.
 */
#include "orvel/ui/class_registry.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace orvel::ui {

// Built on the first call, with the standard classes already added before the caller gets the
// reference.
ClassRegistry& ClassRegistry::shared() {
  static ClassRegistry registry;
  return registry;
}

ClassRegistry::ClassRegistry() { addStandardClasses(); }

void ClassRegistry::add(ClassInfo info) {
  // The key is a copy because the entry keeps its own name; moving info.name into the key would
  // leave that empty. Adding a name again replaces the whole earlier entry.
  std::string name = info.name;
  classes_[std::move(name)] = std::move(info);
}

// The parent is not looked up here, so a class may be added before its parent.
void ClassRegistry::addSubclass(std::string name, std::string parent, ClassInfo::Factory make) {
  ClassInfo info;
  info.name = std::move(name);
  info.parent = std::move(parent);
  info.make = std::move(make);
  add(std::move(info));
}

const ClassInfo* ClassRegistry::find(std::string_view name) const {
  const auto found = classes_.find(name);
  return found == classes_.end() ? nullptr : &found->second;
}

std::vector<std::string> ClassRegistry::classNames() const {
  std::vector<std::string> names;
  for (const auto& [name, info] : classes_) names.push_back(name);
  return names;
}

bool ClassRegistry::isKindOf(std::string_view name, std::string_view ancestor) const {
  // The chain is bounded by the number of classes, so a cycle of parents cannot loop forever.
  for (std::size_t steps = 0; steps <= classes_.size(); ++steps) {
    // Comparing before the lookup makes a name a kind of itself even when it is not registered.
    // Three classes chained to an unregistered fourth name need four comparisons, which is what
    // `<=` in the loop allows.
    if (name == ancestor) return true;
    const ClassInfo* info = find(name);
    if (!info || info->parent.empty()) return false;
    name = info->parent;
  }
  return false;
}

std::shared_ptr<Object> ClassRegistry::make(std::string_view name) const {
  const ClassInfo* info = find(name);
  // A class without a factory gives null; the parent's factory is not tried, since it would make
  // an object of the wrong class.
  return info && info->make ? info->make() : nullptr;
}

const ClassInfo::AttributeSetter* ClassRegistry::attribute(std::string_view className,
                                                           std::string_view attribute) const {
  for (std::size_t steps = 0; steps <= classes_.size(); ++steps) {
    const ClassInfo* info = find(className);
    if (!info) return nullptr;
    // The nearest class wins, so a subclass replaces an inherited setter by defining the same
    // attribute. The result points into the registry's own entry and is not the caller's to free.
    if (const auto found = info->attributes.find(attribute); found != info->attributes.end())
      return &found->second;
    if (info->parent.empty()) return nullptr;
    className = info->parent;
  }
  return nullptr;
}

const ClassInfo::ChildAdder* ClassRegistry::childAdder(std::string_view className) const {
  for (std::size_t steps = 0; steps <= classes_.size(); ++steps) {
    const ClassInfo* info = find(className);
    if (!info) return nullptr;
    // A class with no adder of its own takes the one of its nearest ancestor that has one.
    if (info->addChild) return &info->addChild;
    if (info->parent.empty()) return nullptr;
    className = info->parent;
  }
  return nullptr;
}

namespace attributes {

namespace {

// The pieces are views into the given text, which must outlive them. Runs of blanks count as one
// break, so " 1\t 2 " gives "1" and "2".
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n')) ++at;
    const std::size_t start = at;
    while (at < text.size() && text[at] != ' ' && text[at] != '\t' && text[at] != '\n') ++at;
    if (at > start) out.push_back(text.substr(start, at - start));
  }
  return out;
}

}  // namespace

std::optional<double> number(std::string_view text) {
  const auto parts = words(text);
  if (parts.size() != 1) return std::nullopt;
  double value = 0;
  const auto result = std::from_chars(parts[0].data(), parts[0].data() + parts[0].size(), value);
  // The whole word must be used up: "12px" stops at the p and is refused. from_chars also accepts
  // "inf" and "nan", which the last test turns away.
  if (result.ec != std::errc() || result.ptr != parts[0].data() + parts[0].size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<int> integer(std::string_view text) {
  const auto parts = words(text);
  if (parts.size() != 1) return std::nullopt;
  int value = 0;
  const auto result = std::from_chars(parts[0].data(), parts[0].data() + parts[0].size(), value);
  // "3.5" stops at the dot and gives no value instead of 3; a number too large for int is reported
  // through ec.
  if (result.ec != std::errc() || result.ptr != parts[0].data() + parts[0].size()) return std::nullopt;
  return value;
}

// Unlike the number parsers this does not trim, so " yes" or "Yes" gives no value.
std::optional<bool> boolean(std::string_view text) {
  if (text == "yes" || text == "true" || text == "1") return true;
  if (text == "no" || text == "false" || text == "0") return false;
  return std::nullopt;
}

std::optional<Rect> rect(std::string_view text) {
  const auto parts = words(text);
  if (parts.size() != 4) return std::nullopt;
  double v[4];
  for (int i = 0; i < 4; ++i) {
    const auto n = number(parts[std::size_t(i)]);
    if (!n) return std::nullopt;
    v[i] = *n;
  }
  // Only width and height must not be negative: "-5 -5 10 10" is a valid rectangle, "0 0 -1 5" is
  // not.
  if (v[2] < 0 || v[3] < 0) return std::nullopt;
  return Rect{v[0], v[1], v[2], v[3]};
}

std::optional<Size> size(std::string_view text) {
  const auto parts = words(text);
  if (parts.size() != 2) return std::nullopt;
  const auto w = number(parts[0]), h = number(parts[1]);
  if (!w || !h || *w < 0 || *h < 0) return std::nullopt;
  return Size{*w, *h};
}

}  // namespace attributes

}  // namespace orvel::ui
