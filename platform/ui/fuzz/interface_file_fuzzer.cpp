// Interface files come from bundles on disk: any bytes must load or fail with a reason.
#include <cstddef>
#include <cstdint>
#include <span>

#include "orvel/ui/interface_file.h"

namespace {

// An owner with a few outlets and actions, so that connections are tried too.
class Owner : public orvel::ui::Object, public orvel::ui::InterfaceOwner {
 public:
  Owner() { defineStoredProperty("canNext", orvel::ui::PropertyValue(true)); }
  std::map<std::string, Outlet> outlets() override {
    return {{"window", [](const std::shared_ptr<orvel::ui::Object>&) {}}};
  }
  std::map<std::string, orvel::ui::Action> actions() override {
    return {{"next:", [](orvel::ui::Object&) {}}};
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Owner owner;
  const auto result =
      orvel::ui::loadInterface(std::span<const std::uint8_t>(data, size), "fuzz.interface", &owner);
  if (!result && result.error.empty()) __builtin_trap();  // a failure always says why
  return 0;
}
