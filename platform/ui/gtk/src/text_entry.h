// A GtkEntry that edits a model text field (its own, or a combo box's): keystrokes and deletions
// go through the field's formatter, Return goes to the window's default button.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "orvel/ui/text_field.h"

namespace orvel::ui::gtk::detail {

// GTK keeps an entry's text in the font it had when made; this makes it take its style's font (a
// small control's) once it is in a window, and whenever the style changes.
void followStyleFont(GtkEntry* entry);
// Width, secrecy and placeholder as the field says; the style's font.
void prepareEntry(GtkEntry* entry, const TextField& field);
// Forwards the entry's edits and Return to the field; `updating` tells our own writes apart,
// `done` runs after each forwarded input. The field outlives the entry.
void connectEntry(GtkEntry* entry, TextField& field, std::function<bool()> updating,
                  std::function<void()> done);
// The field's text, cleaned by its formatter, replaces what GTK shows when it differs.
void showModelText(GtkEntry* entry, const TextField& field);

}  // namespace orvel::ui::gtk::detail
