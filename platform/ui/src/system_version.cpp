#include "orvel/ui/system_version.h"

namespace orvel::ui {

namespace {

// The oldest system the suite names; everything newer behaves alike.
unsigned g_systemVersion = 0x1070;

}  // namespace

unsigned systemVersion() { return g_systemVersion; }

void setSystemVersion(unsigned version) { g_systemVersion = version; }

}  // namespace orvel::ui
