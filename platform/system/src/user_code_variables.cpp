#include "orvel/user_code_variables.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace orvel {

namespace {

// Each names a place the toolkit, GIO, GDK's image loaders, GObject introspection or iconv load
// code (or lists of code) from.
constexpr const char* kCodeVariables[] = {
    "GTK_MODULES",
    "GTK3_MODULES",
    "GTK_PATH",
    "GTK_EXE_PREFIX",
    "GTK_DATA_PREFIX",
    "GTK_IM_MODULE_FILE",
    "GIO_EXTRA_MODULES",
    "GIO_MODULE_DIR",
    "GDK_PIXBUF_MODULE_FILE",
    "GDK_PIXBUF_MODULEDIR",
    "GI_TYPELIB_PATH",
    "GCONV_PATH",
    "LOCPATH",
};

}  // namespace

void dropUserCodeVariables() {
  if (::geteuid() != 0 && ::getuid() == ::geteuid()) return;
  for (const char* name : kCodeVariables) ::unsetenv(name);
  // The loader's own variables did their work before main (a new start would not undo that);
  // what this program starts does not get them.
  std::vector<std::string> loaderNames;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    if (text.starts_with("LD_")) loaderNames.emplace_back(text.substr(0, text.find('=')));
  }
  for (const auto& name : loaderNames) ::unsetenv(name.c_str());
}

}  // namespace orvel
