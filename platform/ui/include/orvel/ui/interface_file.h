// Interface files: windows, views, menus and controllers described in XML (<Name>.interface in a
// bundle's Resources). Texts in them are keys that the localisation step translates; the loader
// takes them as they stand. See platform/ui/README.md for the format.
#pragma once

#include <concepts>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "orvel/bundle.h"
#include "orvel/ui/control.h"
#include "orvel/ui/object.h"

namespace orvel::ui {

class Window;

// One outlet of an owner: what it does with the object the file connects to it. Made from a
// function, it takes any object and may stay unconnected; made with outletInto, it is checked.
struct Outlet {
  Outlet() = default;
  template <std::invocable<const std::shared_ptr<Object>&> Connect>
  Outlet(Connect connect) : connect(std::move(connect)) {}

  std::function<void(const std::shared_ptr<Object>&)> connect;
  // When set, the object must pass it and the file must connect the outlet, else loading fails.
  std::function<bool(const Object&)> accepts;
};

// The outlet that keeps its object in `member`: the file must connect it, to an object of class
// T (or a subclass); the member must outlive the loading.
template <typename T>
Outlet outletInto(std::shared_ptr<T>& member) {
  Outlet outlet(
      [&member](const std::shared_ptr<Object>& object) { member = std::dynamic_pointer_cast<T>(object); });
  outlet.accepts = [](const Object& object) { return dynamic_cast<const T*>(&object) != nullptr; };
  return outlet;
}

// The object a file is loaded for. It declares the outlets the file may fill and the actions
// its controls may send; bindings and delegates with to="owner" reach it as well.
class InterfaceOwner {
 public:
  virtual ~InterfaceOwner() = default;
  using Outlet = orvel::ui::Outlet;
  virtual std::map<std::string, Outlet> outlets() { return {}; }
  virtual std::map<std::string, Action> actions() { return {}; }
};

// What a loaded file made: its top-level objects in order, and every object with an id.
struct Interface {
  std::vector<std::shared_ptr<Object>> topLevel;
  std::map<std::string, std::shared_ptr<Object>> byId;
  // The first top-level window, or null.
  std::shared_ptr<Window> window() const;
  template <typename T>
  std::shared_ptr<T> object(const std::string& id) const {
    const auto found = byId.find(id);
    return found == byId.end() ? nullptr : std::dynamic_pointer_cast<T>(found->second);
  }
};

struct InterfaceLoadResult {
  std::optional<Interface> interface;
  // "<file>:<line>: <reason>" when loading failed.
  std::string error;
  explicit operator bool() const { return interface.has_value(); }
};

// Files larger than this are refused before parsing.
inline constexpr std::size_t kMaximumInterfaceFileBytes = 4 * 1024 * 1024;

// Reads and builds everything, then connects outlets, actions, delegates and bindings. On any
// fault nothing is connected and nothing is returned: the owner sees no half-built interface.
// `owner` may be null (then no outlet, owner action or owner binding may appear). Pictures named
// by the file are looked up beside it.
InterfaceLoadResult loadInterface(std::span<const std::uint8_t> bytes, const std::string& fileName,
                                  InterfaceOwner* owner, const std::filesystem::path& resourceFolder = {});
InterfaceLoadResult loadInterfaceFile(const std::filesystem::path& path, InterfaceOwner* owner);
// "<name>.interface" from the bundle's resources (for the user's languages in order).
InterfaceLoadResult loadInterfaceNamed(const Bundle& bundle, std::string_view name, InterfaceOwner* owner);

}  // namespace orvel::ui
