#include "desktop_clipboard.h"

#include <gtk/gtk.h>

#include <memory>

#include "orvel/ui/clipboard.h"

namespace orvel::ui::gtk::detail {

namespace {

class DesktopClipboard : public Clipboard {
 public:
  // Waits for the owner's answer (GTK turns its own loop meanwhile), as GTK's entries paste.
  std::optional<std::string> text() override {
    gchar* text = gtk_clipboard_wait_for_text(clipboard());
    if (!text) return std::nullopt;
    std::string out(text);
    g_free(text);
    return out;
  }
  void setText(const std::string& text) override {
    gtk_clipboard_set_text(clipboard(), text.data(), static_cast<gint>(text.size()));
  }

 private:
  static GtkClipboard* clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }
};

}  // namespace

void useDesktopClipboard() { Clipboard::setGeneral(std::make_shared<DesktopClipboard>()); }

}  // namespace orvel::ui::gtk::detail
