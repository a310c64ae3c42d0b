// The key-value layer: interface objects expose named properties, tell observers of key paths
// about changes (following objects replaced along a path), derive keys from others, validate
// values, and bind their own properties to key paths of other objects.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/ui/property_value.h"

namespace orvel::ui {

class Object;

// A key the object does not have.
class UnknownKeyError : public std::runtime_error {
 public:
  UnknownKeyError(const std::string& className, std::string_view key);
};

struct Change {
  std::string keyPath;
  PropertyValue oldValue;
  PropertyValue newValue;
};

// Ends its observation when destroyed (or on reset()).
class Observation {
 public:
  Observation() = default;
  explicit Observation(std::shared_ptr<void> state) : state_(std::move(state)) {}
  void reset() { state_.reset(); }
  explicit operator bool() const { return state_ != nullptr; }

 private:
  std::shared_ptr<void> state_;
};

// Turns a bound value on its way from the source (and back).
struct ValueTransformer {
  std::function<PropertyValue(const PropertyValue&)> forward;
  std::function<PropertyValue(const PropertyValue&)> reverse;  // empty: one way only
  static ValueTransformer negateBoolean();
};

struct BindingOptions {
  std::optional<ValueTransformer> transformer;
};

struct BindingInfo {
  Object* source = nullptr;
  std::string keyPath;
  BindingOptions options;
};

class Object {
 public:
  using Getter = std::function<PropertyValue()>;
  using Setter = std::function<void(const PropertyValue&)>;
  // May change the value into an acceptable one; false with a reason refuses it.
  using Validator = std::function<bool(PropertyValue& value, std::string& error)>;

  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // The class name under which interface files know it.
  virtual std::string className() const { return "Object"; }
  // Called on every object an interface file made, in the order they were made, once the whole
  // file is built and connected (outlets, actions, bindings): the place for set-up that needs them.
  virtual void awakeFromInterface() {}

  bool hasKey(std::string_view key) const;
  std::vector<std::string> keys() const;
  // Throws UnknownKeyError for a key the object lacks.
  PropertyValue valueForKey(std::string_view key) const;
  // Changes the value with will/did-change around it; throws UnknownKeyError, or
  // std::invalid_argument for a read-only key.
  void setValueForKey(std::string_view key, const PropertyValue& value);
  // "a.b.c": each step but the last must hold an object; a missing object reads as none.
  PropertyValue valueForKeyPath(std::string_view keyPath) const;
  void setValueForKeyPath(std::string_view keyPath, const PropertyValue& value);
  // Runs the key's validator (if any) on the value; the last object of the path decides.
  bool validateValueForKeyPath(std::string_view keyPath, PropertyValue& value, std::string& error);

  // Brackets a change of a key made without setValueForKey. Nested brackets of one key notify
  // once, at the outermost did-change; keys that depend on it change with it.
  void willChangeValueForKey(std::string_view key);
  void didChangeValueForKey(std::string_view key);

  // Calls `handler` after every change of the value at `keyPath`, also when an object along the
  // path is replaced (the observation then follows the new object). The object must outlive
  // the observation or be owned through a shared pointer held along the path.
  Observation observe(std::string keyPath, std::function<void(const Change&)> handler);

  // Keeps property `binding` of this object equal to `keyPath` of `source` (set at once and after
  // every change). For the bindings controls write back ("value", "selectedIndex" ...),
  // pushBoundValue() sends the user's change to the source.
  void bind(std::string binding, Object& source, std::string keyPath, BindingOptions options = {});
  void unbind(std::string_view binding);
  const BindingInfo* bindingInfo(std::string_view binding) const;
  // Writes a value of this object's bound property back to its source; false with the source's
  // validation error when the source refuses it. True when the property is not bound.
  bool pushBoundValue(std::string_view binding, const PropertyValue& value, std::string* error = nullptr);

 protected:
  void defineProperty(std::string key, Getter getter, Setter setter = {}, Validator validator = {});
  // A property kept by the object itself, for classes that only hold values.
  void defineStoredProperty(std::string key, PropertyValue initial, Validator validator = {});
  // `key` changes whenever any of `affecting` changes.
  void defineDependentKey(std::string key, std::vector<std::string> affecting);
  // The common setter shape: notify only when the value changes.
  template <typename T, typename U>
  void changeMember(std::string_view key, T& member, U&& value) {
    if (member == value) return;
    willChangeValueForKey(key);
    member = std::forward<U>(value);
    didChangeValueForKey(key);
  }
  // Called when a bound value arrives; the default sets the property of the binding's name.
  virtual void applyBoundValue(std::string_view binding, const PropertyValue& value);
  // Keys not defined by the object (a proxy answering any key); nothing means no such key.
  virtual std::optional<PropertyValue> valueForUndefinedKey(std::string_view key) const;
  // False means no such key.
  virtual bool setValueForUndefinedKey(std::string_view key, const PropertyValue& value);

 private:
  struct Property {
    Getter get;
    Setter set;
    Validator validate;
  };
  struct KeyObserver {
    std::string key;
    std::function<void()> changed;
  };
  struct Registry;
  struct Binding;
  friend struct KeyPathObservation;

  // Observes one key of this object; returns a handle that removes it.
  std::shared_ptr<void> observeKey(std::string key, std::function<void()> changed);
  void notify(const std::string& key);

  std::map<std::string, Property, std::less<>> properties_;
  std::map<std::string, PropertyValue, std::less<>> stored_;
  std::map<std::string, std::vector<std::string>, std::less<>> dependents_;  // affecting -> dependents
  std::map<std::string, int, std::less<>> changeDepth_;
  std::shared_ptr<Registry> registry_;
  std::map<std::string, std::unique_ptr<Binding>, std::less<>> bindings_;
};

}  // namespace orvel::ui
