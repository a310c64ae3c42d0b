/*
 * Gives objects named properties that can be read, written, validated, observed and bound by key
 * or by dotted key path. A write through setValueForKey is wrapped in willChangeValueForKey and
 * didChangeValueForKey, which count nested changes and call notify when the outermost one ends.
 * Observing a path puts a key observer on the objects along it, and a binding is such an
 * observation whose handler writes the source's value into the bound object. In the other
 * direction, pushBoundValue validates a value and writes it to the source, whose notification then
 * brings the result back.
 */
#include "orvel/ui/object.h"

#include <stdexcept>

namespace orvel::ui {

UnknownKeyError::UnknownKeyError(const std::string& className, std::string_view key)
    : std::runtime_error(className + " has no key \"" + std::string(key) + "\"") {}

ValueTransformer ValueTransformer::negateBoolean() {
  const auto negate = [](const PropertyValue& v) { return PropertyValue(!v.toBool()); };
  return {negate, negate};
}

struct Object::Registry {
  std::vector<std::shared_ptr<KeyObserver>> observers;
};

struct Object::Binding {
  BindingInfo info;
  // Declared after info, so it is destroyed first and the observation has ended before the info it
  // delivers with is gone.
  Observation observation;
};

namespace {

// The result has at least one part: "a.b" gives "a" and "b", and an empty path gives one empty
// key.
std::vector<std::string> splitPath(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const auto dot = path.find('.', start);
    parts.emplace_back(path.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

}  // namespace

Object::Object() : registry_(std::make_shared<Registry>()) {}

// Defined here, where Registry and Binding are complete types and can be destroyed.
Object::~Object() = default;

void Object::defineProperty(std::string key, Getter getter, Setter setter, Validator validator) {
  properties_[std::move(key)] = Property{std::move(getter), std::move(setter), std::move(validator)};
}

void Object::defineStoredProperty(std::string key, PropertyValue initial, Validator validator) {
  stored_[key] = std::move(initial);
  // The accessors look the value up by name at each call, so they need their own copy of the key,
  // which is moved away below.
  const std::string name = key;
  defineProperty(
      std::move(key), [this, name] { return stored_.find(name)->second; },
      [this, name](const PropertyValue& v) { stored_.find(name)->second = v; }, std::move(validator));
}

// The key is listed under each key it depends on, the direction in which changes travel. These
// links must not form a cycle, as the will and did calls recurse along them.
void Object::defineDependentKey(std::string key, std::vector<std::string> affecting) {
  for (auto& a : affecting) dependents_[a].push_back(key);
}

bool Object::hasKey(std::string_view key) const { return properties_.find(key) != properties_.end(); }

std::vector<std::string> Object::keys() const {
  std::vector<std::string> names;
  for (const auto& [name, _] : properties_) names.push_back(name);
  return names;
}

PropertyValue Object::valueForKey(std::string_view key) const {
  const auto found = properties_.find(key);
  if (found != properties_.end()) return found->second.get();
  if (auto answer = valueForUndefinedKey(key)) return *answer;
  throw UnknownKeyError(className(), key);
}

std::optional<PropertyValue> Object::valueForUndefinedKey(std::string_view) const { return std::nullopt; }

bool Object::setValueForUndefinedKey(std::string_view, const PropertyValue&) { return false; }

void Object::setValueForKey(std::string_view key, const PropertyValue& value) {
  const auto found = properties_.find(key);
  if (found == properties_.end()) {
    // A subclass that takes the value here must announce the change itself, as no will and did
    // calls are made on this way.
    if (setValueForUndefinedKey(key, value)) return;
    throw UnknownKeyError(className(), key);
  }
  if (!found->second.set) throw std::invalid_argument(className() + "." + std::string(key) + " is read-only");
  const Setter setter = found->second.set;  // the setter may redefine properties
  willChangeValueForKey(key);
  try {
    setter(value);
  } catch (...) {
    // A setter that throws still gets its did call; otherwise the count would stay above zero and
    // later changes of the key would never be notified.
    didChangeValueForKey(key);
    throw;
  }
  didChangeValueForKey(key);
}

PropertyValue Object::valueForKeyPath(std::string_view keyPath) const {
  const auto parts = splitPath(keyPath);
  const Object* object = this;
  PropertyValue value;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    value = object->valueForKey(parts[i]);
    if (i + 1 == parts.size()) break;
    object = value.object();
    // A link that holds no object ends the path with an empty value, while an unknown key throws.
    if (!object) return {};
  }
  return value;
}

void Object::setValueForKeyPath(std::string_view keyPath, const PropertyValue& value) {
  const auto dot = keyPath.rfind('.');
  if (dot == std::string_view::npos) return setValueForKey(keyPath, value);
  const PropertyValue holder = valueForKeyPath(keyPath.substr(0, dot));
  // Without an object at the end of the path, the write is dropped silently.
  if (Object* object = holder.object()) object->setValueForKey(keyPath.substr(dot + 1), value);
}

// The value is passed by reference, so a validator may replace it as well as refuse it. A path
// that leads to no object counts as valid, in keeping with setValueForKeyPath, which then writes
// nothing.
bool Object::validateValueForKeyPath(std::string_view keyPath, PropertyValue& value, std::string& error) {
  Object* object = this;
  std::string_view key = keyPath;
  if (const auto dot = keyPath.rfind('.'); dot != std::string_view::npos) {
    const PropertyValue holder = valueForKeyPath(keyPath.substr(0, dot));
    object = holder.object();
    if (!object) return true;
    key = keyPath.substr(dot + 1);
  }
  const auto found = object->properties_.find(key);
  if (found == object->properties_.end()) {
    if (object->valueForUndefinedKey(key)) return true;
    throw UnknownKeyError(object->className(), key);
  }
  if (!found->second.validate) return true;
  return found->second.validate(value, error);
}

// Counts open changes per key. If a setter run by setValueForKey makes its own will and did calls,
// the count goes 1, 2, 1, 0 and observers hear of one change.
void Object::willChangeValueForKey(std::string_view key) {
  ++changeDepth_[std::string(key)];
  if (const auto found = dependents_.find(key); found != dependents_.end()) {
    for (const auto dependents = found->second; const auto& d : dependents) willChangeValueForKey(d);
  }
}

void Object::didChangeValueForKey(std::string_view key) {
  const auto depth = changeDepth_.find(key);
  if (depth == changeDepth_.end()) return;  // a did without its will
  const std::string name(key);
  if (--depth->second == 0) {
    // Erased before notifying, so that an observer that sets the key again starts from a fresh
    // count.
    changeDepth_.erase(depth);
    notify(name);
  }
  if (const auto found = dependents_.find(name); found != dependents_.end()) {
    for (const auto dependents = found->second; const auto& d : dependents) didChangeValueForKey(d);
  }
}

void Object::notify(const std::string& key) {
  const auto registry = registry_;  // an observer may end this object's observations
  // Observers added during the round are not in this copy and first hear of the next change.
  // KeyPathObservation relies on this, as it attaches new observers while being notified.
  const auto observers = registry->observers;
  for (const auto& observer : observers) {
    if (observer->key != key) continue;
    // Skip observers removed by an earlier one of this round.
    bool stillThere = false;
    for (const auto& o : registry->observers) stillThere = stillThere || o == observer;
    if (stillThere) observer->changed();
  }
}

// The returned handle is the registration: dropping the last copy runs the deleter, which takes
// the observer out of the list. The registry is held weakly, so a handle that outlives the object
// finds nothing to do.
std::shared_ptr<void> Object::observeKey(std::string key, std::function<void()> changed) {
  auto observer = std::make_shared<KeyObserver>(KeyObserver{std::move(key), std::move(changed)});
  registry_->observers.push_back(observer);
  std::weak_ptr<Registry> weakRegistry = registry_;
  return std::shared_ptr<void>(observer.get(), [weakRegistry, observer](void*) {
    if (const auto registry = weakRegistry.lock()) std::erase(registry->observers, observer);
  });
}

// One observation of a key path: a key observer on every object along the path, attached again
// whenever one of them changes, so that replaced objects are followed.
struct KeyPathObservation {
  Object* root;
  std::weak_ptr<void> rootAlive;
  std::vector<std::string> parts;
  std::string keyPath;
  std::function<void(const Change&)> handler;
  std::vector<std::shared_ptr<void>> handles;
  std::vector<std::shared_ptr<Object>> path;  // the objects observed, kept while observed
  PropertyValue last;

  void attach(const std::shared_ptr<KeyPathObservation>& self) {
    handles.clear();
    path.clear();
    // Held weakly, since the state owns the handles and a strong pointer in their callbacks would
    // keep it alive forever.
    std::weak_ptr<KeyPathObservation> weak = self;
    Object* object = root;
    for (std::size_t i = 0; i < parts.size() && object; ++i) {
      handles.push_back(object->observeKey(parts[i], [weak] {
        if (const auto me = weak.lock()) me->changed(me);
      }));
      if (i + 1 == parts.size()) break;
      // Handles go on the objects reached so far; if a link is empty, the loop ends and a later
      // change of that link attaches the rest.
      auto next = object->valueForKey(parts[i]).objectPtr();
      object = next.get();
      if (next) path.push_back(std::move(next));
    }
  }

  // Attaches again before reading, as the change may have replaced an object in the middle of the
  // path. The handler runs even if the new value equals the old one.
  void changed(const std::shared_ptr<KeyPathObservation>& self) {
    if (rootAlive.expired()) return;
    attach(self);
    Change change{keyPath, last, root->valueForKeyPath(keyPath)};
    last = change.newValue;
    const auto keepHandler = handler;  // the handler may end this observation
    keepHandler(change);
  }
};

Observation Object::observe(std::string keyPath, std::function<void(const Change&)> handler) {
  auto state = std::make_shared<KeyPathObservation>();
  state->root = this;
  state->rootAlive = registry_;
  state->parts = splitPath(keyPath);
  state->keyPath = std::move(keyPath);
  state->handler = std::move(handler);
  state->attach(state);
  // Read now, so that the first change can report the value from before it.
  state->last = valueForKeyPath(state->keyPath);
  return Observation(state);
}

void Object::bind(std::string binding, Object& source, std::string keyPath, BindingOptions options) {
  unbind(binding);
  auto entry = std::make_unique<Binding>();
  entry->info = BindingInfo{&source, keyPath, std::move(options)};
  // The entry stays at the same address when its pointer moves into bindings_, so the handler can
  // keep this pointer.
  Binding* raw = entry.get();
  // A value pushed back from this object arrives here too, possibly changed by the source's
  // validation, so the object shows what the source holds.
  const auto deliver = [this, raw, binding](const PropertyValue& fromSource) {
    const auto& transformer = raw->info.options.transformer;
    applyBoundValue(binding, transformer ? transformer->forward(fromSource) : fromSource);
  };
  entry->observation = source.observe(keyPath, [deliver](const Change& c) { deliver(c.newValue); });
  // Stored before the first delivery, so that bindingInfo already answers while the value is
  // applied.
  bindings_[binding] = std::move(entry);
  deliver(source.valueForKeyPath(keyPath));
}

void Object::unbind(std::string_view binding) {
  if (const auto found = bindings_.find(binding); found != bindings_.end()) bindings_.erase(found);
}

const BindingInfo* Object::bindingInfo(std::string_view binding) const {
  const auto found = bindings_.find(binding);
  return found == bindings_.end() ? nullptr : &found->second->info;
}

// False means that the source's validator refused the value, and then nothing is written. Without
// a binding, or with a transformer that has no reverse, the value stays here and the result is
// true.
bool Object::pushBoundValue(std::string_view binding, const PropertyValue& value, std::string* error) {
  const auto found = bindings_.find(binding);
  if (found == bindings_.end()) return true;
  Binding& b = *found->second;
  const auto& transformer = b.info.options.transformer;
  if (transformer && !transformer->reverse) return true;  // one-way
  PropertyValue toSource = transformer ? transformer->reverse(value) : value;
  std::string reason;
  if (!b.info.source->validateValueForKeyPath(b.info.keyPath, toSource, reason)) {
    if (error) *error = reason;
    return false;
  }
  b.info.source->setValueForKeyPath(b.info.keyPath, toSource);
  return true;
}

// The binding's name doubles as the property key. Setting it does not push the value back by
// itself, so a delivery from the source stops here.
void Object::applyBoundValue(std::string_view binding, const PropertyValue& value) {
  setValueForKey(binding, value);
}

}  // namespace orvel::ui
