/*
 * Builds user interface objects from an XML file and wires them to each other and to an optional
 * owner. loadInterfaceNamed finds the file in a bundle, loadInterfaceFile reads it, and
 * loadInterface parses it and drives a Loader. The Loader first builds the elements into objects
 * and records their connections, then checks all connections, then makes them; awakeFromInterface
 * follows last. This order lets an element refer to an id that appears later in the file. Failures
 * while building or connecting are thrown as LoadFailure and come back as text in the result's
 * error.
 */
#include "orvel/ui/interface_file.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "orvel/ui/class_registry.h"
#include "orvel/ui/combo_box.h"
#include "orvel/ui/menu.h"
#include "orvel/ui/tab_view.h"
#include "orvel/ui/table_view.h"
#include "orvel/ui/text_field.h"
#include "orvel/ui/window.h"
#include "orvel/xml_error.h"

namespace orvel::ui {

// Goes through the top-level objects in their order and returns the first Window, or null if there
// is none. Nested objects are not searched.
std::shared_ptr<Window> Interface::window() const {
  for (const auto& object : topLevel) {
    if (auto w = std::dynamic_pointer_cast<Window>(object)) return w;
  }
  return nullptr;
}

namespace {

// Attributes every element may carry; the loader itself handles them.
// The target of a menu item whose action goes to the key window's focused view.
constexpr std::string_view kFirstResponder = "firstResponder";

// build hands these names to noteConnection before it asks the registry, so a class cannot receive
// them through an attribute setter of its own.
const std::set<std::string, std::less<>> kConnectionAttributes{"id",     "outlet",   "action",
                                                               "target", "delegate", "dataSource"};

// Thrown anywhere below the Loader's build and connect, and caught once in loadInterface, which
// adds the file name and line to the reason.
struct LoadFailure {
  long line;
  std::string reason;
};

// Connections are collected while building and made only once everything was built.
struct PendingConnection {
  long line;
  std::shared_ptr<Object> object;
  std::string kind;  // outlet, action, delegate, dataSource, bind
  std::string name;  // outlet or action name, binding name
  // Either "owner", an id from the file or, for an action, kFirstResponder. It stays text until
  // connect, since the object with that id may not be built yet.
  std::string target;
  // Filled for the kind bind alone, as is negate.
  std::string keyPath;
  bool negate = false;
};

// Holds the state of one load. build must have run for every top-level element before connect is
// called, because connect looks ids up in interface.byId and works through the whole pending list.
// It also serves as the LoadContext that attribute setters use to fetch images.
class Loader : public LoadContext {
 public:
  Loader(InterfaceOwner* owner, std::filesystem::path resources)
      : owner_(owner), resources_(std::move(resources)) {}

  Interface interface;
  // Holds a shared pointer to each object concerned, so the plain pointers captured by the steps
  // in connect stay valid while those steps run.
  std::vector<PendingConnection> pending;
  std::vector<std::shared_ptr<Object>> made;  // every object, in the order it was made

  std::shared_ptr<Image> image(std::string_view name, std::string& error) override {
    // A plain name only: no folders, so a file cannot reach outside its resources.
    if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..") {
      error = "an image is named by a plain file name, found \"" + std::string(name) + "\"";
      return nullptr;
    }
    std::filesystem::path file = resources_ / std::string(name);
    // "logo" becomes logo.png and "logo.png" stays as it is. The suffix is appended, not swapped,
    // so "photo.jpg" looks for photo.jpg.png.
    if (file.extension() != ".png") file += ".png";
    auto picture = Image::fromPngFile(file, &error);
    if (!picture) return nullptr;
    return std::make_shared<Image>(std::move(*picture));
  }

  // Makes the object for one element, applies its attributes in file order, then builds its child
  // elements recursively and adds each to it. A parent thus has its attributes before its first
  // child arrives, and stands before its children in the made list.
  std::shared_ptr<Object> build(xmlNode* node) {
    const std::string className = reinterpret_cast<const char*>(node->name);
    const long line = xmlGetLineNo(node);
    // Nested Bind elements are taken by the child loop below and never reach this call, so this
    // catches a Bind placed directly under the root.
    if (className == "Bind") throw LoadFailure{line, "a Bind element belongs inside the object it binds"};
    ClassRegistry& registry = ClassRegistry::shared();
    auto object = registry.make(className);
    if (!object) throw LoadFailure{line, "unknown class \"" + className + "\""};
    made.push_back(object);

    for (xmlAttr* a = node->properties; a; a = a->next) {
      const std::string name = reinterpret_cast<const char*>(a->name);
      xmlChar* raw = xmlNodeListGetString(node->doc, a->children, 1);
      // The text is copied before xmlFree releases libxml's buffer. A null result, as for an
      // attribute without content, counts as an empty string.
      const std::string value = raw ? reinterpret_cast<const char*>(raw) : "";
      xmlFree(raw);
      if (kConnectionAttributes.count(name)) {
        noteConnection(line, object, name, value, node);
        continue;
      }
      const auto* setter = registry.attribute(className, name);
      if (!setter) throw LoadFailure{line, "class " + className + " has no attribute \"" + name + "\""};
      // The setter gets the loader as its context and returns a message on failure; the
      // attribute's name is put in front to show which one was refused.
      if (auto error = (*setter)(*object, value, *this)) throw LoadFailure{line, name + ": " + *error};
    }

    for (xmlNode* child = node->children; child; child = child->next) {
      // Skips the white space and comments between child elements.
      if (child->type != XML_ELEMENT_NODE) continue;
      const std::string childName = reinterpret_cast<const char*>(child->name);
      if (childName == "Bind") {
        noteBinding(child, object);
        continue;
      }
      // The child is complete, with its own children, before the parent sees it. A fault inside
      // the child is therefore reported ahead of a parent that holds no nested objects. The local
      // name hides the member list, to which the recursive call has already added the child.
      auto made = build(child);
      const auto* adder = registry.childAdder(className);
      if (!adder) throw LoadFailure{xmlGetLineNo(child), className + " holds no nested objects"};
      if (auto error = (*adder)(*object, made)) throw LoadFailure{xmlGetLineNo(child), *error};
    }
    return object;
  }

  // Sorts out one connection attribute. An id takes effect at once, so that duplicates are
  // reported at their own line; outlets, actions, delegates and data sources go to the pending
  // list.
  void noteConnection(long line, const std::shared_ptr<Object>& object, const std::string& name,
                      const std::string& value, xmlNode* node) {
    if (name == "id") {
      if (value.empty()) throw LoadFailure{line, "an empty id"};
      // Connections use this word for the owner, so an object with that id could not be told apart
      // from it.
      if (value == "owner") throw LoadFailure{line, "the id \"owner\" stands for the file's owner"};
      // emplace leaves an existing entry alone and returns false in second, which is how a
      // repeated id shows.
      if (!interface.byId.emplace(value, object).second)
        throw LoadFailure{line, "duplicate id \"" + value + "\""};
      return;
    }
    if (name == "target") return;  // read with its action
    // Outlets belong to the owner, and an action goes there too unless a target is given.
    PendingConnection c{line, object, name, value, "owner", "", false};
    if (name == "action") {
      // Read straight from the node, because target may stand before or after action among the
      // attributes. xmlGetProp returns a copy that has to be freed here.
      xmlChar* target = xmlGetProp(node, reinterpret_cast<const xmlChar*>("target"));
      if (target) {
        c.target = reinterpret_cast<const char*>(target);
        xmlFree(target);
      }
    } else if (name == "delegate" || name == "dataSource") {
      // These attributes hold the id of the target itself, so the value serves as the target and
      // not as a name to look up.
      c.target = value;
    }
    pending.push_back(std::move(c));
  }

  // Reads a Bind element, which ties a property of the enclosing object to a key path of the
  // owner, or of the object named by its "to" attribute. Unlike ordinary elements it makes no
  // object.
  void noteBinding(xmlNode* node, const std::shared_ptr<Object>& object) {
    const long line = xmlGetLineNo(node);
    PendingConnection c{line, object, "bind", "", "owner", "", false};
    for (xmlAttr* a = node->properties; a; a = a->next) {
      const std::string name = reinterpret_cast<const char*>(a->name);
      xmlChar* raw = xmlNodeListGetString(node->doc, a->children, 1);
      const std::string value = raw ? reinterpret_cast<const char*>(raw) : "";
      xmlFree(raw);
      if (name == "name")
        c.name = value;
      else if (name == "to")
        c.target = value;
      else if (name == "keyPath")
        c.keyPath = value;
      else if (name == "negate") {
        const auto b = attributes::boolean(value);
        if (!b) throw LoadFailure{line, "negate: expected yes or no, found \"" + value + "\""};
        c.negate = *b;
      } else {
        throw LoadFailure{line, "Bind has no attribute \"" + name + "\""};
      }
    }
    if (c.name.empty() || c.keyPath.empty()) throw LoadFailure{line, "a Bind needs a name and a keyPath"};
    // The bound object exists already, so its side can be checked here. The source may come later
    // in the file and waits for connect.
    if (!object->hasKey(c.name))
      throw LoadFailure{line, object->className() + " has no binding \"" + c.name + "\""};
    pending.push_back(std::move(c));
  }

  // Every connection is checked before any is made. A checked outlet the file leaves unconnected is
  // named at the file's root element (`rootLine`).
  void connect(long rootLine) {
    // Without an owner both maps stay empty, so an outlet in the file fails with the same message
    // as an unknown one.
    std::map<std::string, InterfaceOwner::Outlet> outlets;
    std::map<std::string, Action> ownerActions;
    if (owner_) {
      outlets = owner_->outlets();
      ownerActions = owner_->actions();
    }
    // Holds the connections as closures. While this list is being filled nothing is attached, so a
    // throw for the last connection leaves the owner and the objects without any of the earlier
    // ones.
    std::vector<std::function<void()>> steps;
    std::set<std::string, std::less<>> connected;
    for (const auto& c : pending) {
      if (c.kind == "outlet") {
        const auto found = outlets.find(c.name);
        if (found == outlets.end()) throw LoadFailure{c.line, "the owner has no outlet \"" + c.name + "\""};
        const Outlet& outlet = found->second;
        // An outlet without an accepts function takes any object, and the check at the end lets it
        // stay unconnected.
        if (outlet.accepts && !outlet.accepts(*c.object))
          throw LoadFailure{c.line, "outlet \"" + c.name + "\" takes no " + c.object->className()};
        connected.insert(c.name);
        if (outlet.connect)
          steps.push_back([connect = outlet.connect, object = c.object] { connect(object); });
      } else if (c.kind == "action" && c.target == kFirstResponder) {
        auto* item = dynamic_cast<MenuItem*>(c.object.get());
        if (!item) throw LoadFailure{c.line, "only a menu item sends its action to the first responder"};
        // The name is stored unresolved, because the view that will receive the action is not
        // known while loading.
        steps.push_back([item, action = c.name] { item->setResponderAction(action); });
      } else if (c.kind == "action") {
        // findAction runs as the closure is created, not when it is called, so a missing action
        // throws here during the checking pass.
        steps.push_back([action = findAction(c, ownerActions), object = c.object] {
          if (auto* control = dynamic_cast<Control*>(object.get()))
            control->setAction(action);
          else if (auto* item = dynamic_cast<MenuItem*>(object.get()))
            item->setAction(action);
        });
        // A throw here also drops the step just added, since none of the steps has run yet.
        if (!dynamic_cast<Control*>(c.object.get()) && !dynamic_cast<MenuItem*>(c.object.get())) {
          throw LoadFailure{c.line, c.object->className() + " sends no action"};
        }
      } else if (c.kind == "delegate" || c.kind == "dataSource") {
        steps.push_back(delegateStep(c));
      } else if (c.kind == "bind") {
        Object& source = targetObject(c);
        // Takes the part before the first dot: "selection.name" gives "selection", and "count"
        // gives itself, because substr up to npos keeps the whole string. Later parts of the path
        // are not checked here.
        const std::string firstKey = c.keyPath.substr(0, c.keyPath.find('.'));
        // The key "selection" is accepted even if the source does not report it through hasKey.
        if (!source.hasKey(firstKey) && firstKey != "selection") {
          throw LoadFailure{c.line, source.className() + " has no key \"" + firstKey + "\" to bind to"};
        }
        BindingOptions options;
        if (c.negate) options.transformer = ValueTransformer::negateBoolean();
        // The source is captured by reference; it is either the owner or an object that
        // interface.byId keeps alive. The rest is copied into the closure.
        steps.push_back([c, &source, options] { c.object->bind(c.name, source, c.keyPath, options); });
      }
    }
    for (const auto& [name, outlet] : outlets) {
      // An outlet with an accepts function must appear in the file. The fault has no element of
      // its own, which is why the root's line is used.
      if (outlet.accepts && !connected.contains(name))
        throw LoadFailure{rootLine, "outlet \"" + name + "\" is not connected"};
    }
    // Steps run in the order in which their connections were recorded while building.
    for (auto& step : steps) step();
  }

 private:
  // Turns a target name into the object it stands for, or throws at the connection's line. The
  // owner counts only if its class is also an Object; a null owner fails the same way, since
  // dynamic_cast of null gives null.
  Object& targetObject(const PendingConnection& c) {
    if (c.target == "owner") {
      auto* object = dynamic_cast<Object*>(owner_);
      if (!object) throw LoadFailure{c.line, "the owner has no properties to bind to"};
      return *object;
    }
    const auto found = interface.byId.find(c.target);
    if (found == interface.byId.end()) throw LoadFailure{c.line, "no object with id \"" + c.target + "\""};
    return *found->second;
  }

  // Looks the action up among the owner's actions, or among those of the object with the given id,
  // whose class then has to be an InterfaceOwner as well. The result is returned by value because
  // the second map is local to this call.
  Action findAction(const PendingConnection& c, const std::map<std::string, Action>& ownerActions) {
    if (c.target == "owner") {
      const auto found = ownerActions.find(c.name);
      if (found == ownerActions.end())
        throw LoadFailure{c.line, "the owner has no action \"" + c.name + "\""};
      return found->second;
    }
    auto* target = dynamic_cast<InterfaceOwner*>(&targetObject(c));
    if (!target) throw LoadFailure{c.line, "object \"" + c.target + "\" takes no actions"};
    const auto actions = target->actions();
    const auto found = actions.find(c.name);
    if (found == actions.end())
      throw LoadFailure{c.line, "object \"" + c.target + "\" has no action \"" + c.name + "\""};
    return found->second;
  }

  // The delegate or data source must be of the kind the object asks for.
  std::function<void()> delegateStep(const PendingConnection& c) {
    // An owner need not be an Object to act as a delegate. In that case target is null and
    // asOwner, used as a mere flag, sends the casts below to owner_ itself. With no owner both are
    // null and the connection is refused.
    Object* target = c.target == "owner" ? dynamic_cast<Object*>(owner_) : &targetObject(c);
    void* asOwner = c.target == "owner" ? static_cast<void*>(owner_) : nullptr;
    // Returns the failure rather than throwing it, so that each throw stays visible at the place
    // of the failed cast.
    const auto refuse = [&](const std::string& kind) {
      return LoadFailure{c.line,
                         (c.target == "owner" ? std::string("the owner") : "object \"" + c.target + "\"") +
                             " is no " + kind};
    };
    const auto pick = [&](auto* typed) { return typed; };
    Object& object = *c.object;
    // The class of the connected object decides which delegate interface the target must have: a
    // TextField asks for a TextFieldDelegate, a TableView for a TableDelegate, and so on. The
    // first matching cast settles the choice.
    if (c.kind == "delegate") {
      if (auto* field = dynamic_cast<TextField*>(&object)) {
        auto* d = pick(target    ? dynamic_cast<TextFieldDelegate*>(target)
                       : asOwner ? dynamic_cast<TextFieldDelegate*>(owner_)
                                 : nullptr);
        if (!d) throw refuse("text field delegate");
        // Nothing is set yet. The closure holds plain pointers and runs in connect after all
        // checks have passed.
        return [field, d] { field->setDelegate(d); };
      }
      if (auto* table = dynamic_cast<TableView*>(&object)) {
        auto* d = target    ? dynamic_cast<TableDelegate*>(target)
                  : asOwner ? dynamic_cast<TableDelegate*>(owner_)
                            : nullptr;
        if (!d) throw refuse("table delegate");
        return [table, d] { table->setDelegate(d); };
      }
      if (auto* window = dynamic_cast<Window*>(&object)) {
        auto* d = target    ? dynamic_cast<WindowDelegate*>(target)
                  : asOwner ? dynamic_cast<WindowDelegate*>(owner_)
                            : nullptr;
        if (!d) throw refuse("window delegate");
        return [window, d] { window->setDelegate(d); };
      }
      if (auto* tabs = dynamic_cast<TabView*>(&object)) {
        auto* d = target    ? dynamic_cast<TabViewDelegate*>(target)
                  : asOwner ? dynamic_cast<TabViewDelegate*>(owner_)
                            : nullptr;
        if (!d) throw refuse("tab view delegate");
        return [tabs, d] { tabs->setDelegate(d); };
      }
      throw LoadFailure{c.line, object.className() + " has no delegate"};
    }
    if (auto* table = dynamic_cast<TableView*>(&object)) {
      auto* d = target    ? dynamic_cast<TableDataSource*>(target)
                : asOwner ? dynamic_cast<TableDataSource*>(owner_)
                          : nullptr;
      if (!d) throw refuse("table data source");
      return [table, d] { table->setDataSource(d); };
    }
    if (auto* combo = dynamic_cast<ComboBox*>(&object)) {
      auto* d = target    ? dynamic_cast<ComboBoxDataSource*>(target)
                : asOwner ? dynamic_cast<ComboBoxDataSource*>(owner_)
                          : nullptr;
      if (!d) throw refuse("combo box data source");
      // A combo box is told to use a data source as well as which one, so one dataSource attribute
      // does both.
      return [combo, d] {
        combo->setUsesDataSource(true);
        combo->setDataSource(d);
      };
    }
    throw LoadFailure{c.line, object.className() + " has no data source"};
  }

  // May be null, and is not owned here.
  InterfaceOwner* owner_;
  std::filesystem::path resources_;
};

// Context for keepFirstError. The document is kept because xmlErrorText takes it along with the
// error.
struct FirstError {
  std::span<const std::uint8_t> document;
  bool seen = false;
  long line = 0;
  std::string message;
};

void keepFirstError(void* context, xmlError* error) {
  auto* first = static_cast<FirstError*>(context);
  // Warnings are passed over, so that one does not take the place of the error that stops the
  // parse.
  if (first->seen || !error || error->level < XML_ERR_ERROR) return;
  first->seen = true;
  first->line = error->line;
  first->message = orvel::xmlErrorText(error, first->document);
}

}  // namespace

InterfaceLoadResult loadInterface(std::span<const std::uint8_t> bytes, const std::string& fileName,
                                  InterfaceOwner* owner, const std::filesystem::path& resourceFolder) {
  InterfaceLoadResult result;
  const auto fail = [&](long line, const std::string& reason) {
    result.error = fileName + ":" + std::to_string(line) + ": " + reason;
    return result;
  };
  if (bytes.size() > kMaximumInterfaceFileBytes) {
    return fail(0, "the file is larger than " + std::to_string(kMaximumInterfaceFileBytes) + " bytes");
  }
  // No network, no entity substitution, no DTD loading: the file is read as it stands.
  xmlParserCtxtPtr parser = xmlNewParserCtxt();
  if (!parser) return fail(0, "out of memory");
  // The first error names the fault; later ones follow from it.
  FirstError first;
  first.document = bytes;
  // The handler points at a local variable, so it has to be taken down again right after the
  // parse.
  xmlSetStructuredErrorFunc(&first, keepFirstError);
  xmlDocPtr doc =
      xmlCtxtReadMemory(parser, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()),
                        fileName.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  // wellFormed belongs to the parser context and must be read before that context is freed; the
  // document outlives it.
  if (!doc || !parser->wellFormed) {
    if (doc) xmlFreeDoc(doc);
    xmlFreeParserCtxt(parser);
    return fail(first.line, "unparsable XML: " + (first.seen ? first.message : "not well-formed XML"));
  }
  xmlFreeParserCtxt(parser);
  // Frees the document on every return from here on.
  const std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> keep(doc, xmlFreeDoc);
  if (doc->intSubset) {
    // Declarations could define entities; the format has none. Named at their own line.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const auto at = text.find("<!DOCTYPE");
    const long line = at == std::string_view::npos
                          ? 1
                          : 1 + static_cast<long>(std::count(
                                    text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
    return fail(line, "document type declarations are not allowed");
  }
  xmlNode* root = xmlDocGetRootElement(doc);
  if (!root || std::string_view(reinterpret_cast<const char*>(root->name)) != "interface") {
    return fail(root ? xmlGetLineNo(root) : 0, "the root element must be <interface>");
  }
  for (xmlAttr* a = root->properties; a; a = a->next) {
    if (std::string_view(reinterpret_cast<const char*>(a->name)) != "version") {
      return fail(xmlGetLineNo(root), "interface has no attribute \"" +
                                          std::string(reinterpret_cast<const char*>(a->name)) + "\"");
    }
  }
  Loader loader(owner, resourceFolder);
  try {
    for (xmlNode* node = root->children; node; node = node->next) {
      // Objects are appended in file order, which decides the window that Interface::window finds.
      if (node->type == XML_ELEMENT_NODE)
        loader.interface.topLevel.push_back(loader.build(node));
      else if (node->type == XML_TEXT_NODE || node->type == XML_COMMENT_NODE)
        continue;
    }
    loader.connect(xmlGetLineNo(root));
  } catch (const LoadFailure& failure) {
    return fail(failure.line, failure.reason);
  }
  // Runs after connect, so outlets, actions and bindings are in place when an object wakes.
  // Parents wake before their children.
  for (const auto& object : loader.made) object->awakeFromInterface();
  result.interface = std::move(loader.interface);
  return result;
}

// Reads the whole file and passes it on with its own folder as the resource folder, so images
// named in the file are looked for beside it.
InterfaceLoadResult loadInterfaceFile(const std::filesystem::path& path, InterfaceOwner* owner) {
  InterfaceLoadResult result;
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || !std::filesystem::is_regular_file(path, ec)) {
    result.error = path.string() + ":0: cannot read the file";
    return result;
  }
  // Checked before the buffer is allocated at the file's size.
  if (size > kMaximumInterfaceFileBytes) {
    result.error = path.string() + ":0: the file is larger than " +
                   std::to_string(kMaximumInterfaceFileBytes) + " bytes";
    return result;
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes(size);
  // Asks for exactly the size found above; if the file has become shorter, the read fails instead
  // of passing on a partly filled buffer.
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
    result.error = path.string() + ":0: cannot read the file";
    return result;
  }
  return loadInterface(bytes, path.string(), owner, path.parent_path());
}

// Lets the bundle choose the file by name and preferred languages. The folder of the chosen file
// then also decides where its images come from.
InterfaceLoadResult loadInterfaceNamed(const Bundle& bundle, std::string_view name, InterfaceOwner* owner) {
  const auto languages = preferredLanguages();
  const auto path = bundle.resourcePath(name, "interface", languages);
  if (!path) {
    InterfaceLoadResult result;
    result.error = bundle.path().string() + ": no interface file \"" + std::string(name) + ".interface\"";
    return result;
  }
  return loadInterfaceFile(*path, owner);
}

}  // namespace orvel::ui
