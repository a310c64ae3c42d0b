// The registry of interface classes: a name gives a factory, the attributes the class takes in
// interface files, and how it takes nested elements. Programs add their own classes, usually as
// subclasses of a registered one whose attributes and nesting they inherit.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/ui/geometry.h"
#include "orvel/ui/image.h"
#include "orvel/ui/object.h"

namespace orvel::ui {

// What an attribute setter or a child adder may need while a file loads.
class LoadContext {
 public:
  virtual ~LoadContext() = default;
  // A picture from the file's resources, by name (with or without ".png").
  virtual std::shared_ptr<Image> image(std::string_view name, std::string& error) = 0;
};

struct ClassInfo {
  using Factory = std::function<std::shared_ptr<Object>()>;
  // Applies one attribute's text; an error text refuses it.
  using AttributeSetter =
      std::function<std::optional<std::string>(Object&, const std::string&, LoadContext&)>;
  // Takes a nested object; an error text refuses it.
  using ChildAdder =
      std::function<std::optional<std::string>(Object& parent, const std::shared_ptr<Object>& child)>;

  std::string name;
  std::string parent;  // empty for a root class
  Factory make;
  std::map<std::string, AttributeSetter, std::less<>> attributes;
  ChildAdder addChild;  // empty: takes what its parent class takes
};

class ClassRegistry {
 public:
  // Holds the toolkit's own classes from the start.
  static ClassRegistry& shared();

  // A class of its own, or one extending `parent` (attributes and nesting inherited unless given).
  // Registering a name again replaces it.
  void add(ClassInfo info);
  // The common case: a subclass made by `make` that takes its parent's attributes.
  void addSubclass(std::string name, std::string parent, ClassInfo::Factory make);

  const ClassInfo* find(std::string_view name) const;
  std::vector<std::string> classNames() const;
  bool isKindOf(std::string_view name, std::string_view ancestor) const;
  std::shared_ptr<Object> make(std::string_view name) const;
  // The setter for an attribute, looked up along the class's ancestors.
  const ClassInfo::AttributeSetter* attribute(std::string_view className, std::string_view attribute) const;
  const ClassInfo::ChildAdder* childAdder(std::string_view className) const;

 private:
  ClassRegistry();
  void addStandardClasses();
  std::map<std::string, ClassInfo, std::less<>> classes_;
};

// Readers of attribute texts shared by the toolkit's classes and programs' own.
namespace attributes {
std::optional<double> number(std::string_view text);
std::optional<int> integer(std::string_view text);
std::optional<bool> boolean(std::string_view text);  // yes/no, true/false, 1/0
// "x y w h", and "w h" for sizes.
std::optional<Rect> rect(std::string_view text);
std::optional<Size> size(std::string_view text);
}  // namespace attributes

}  // namespace orvel::ui
