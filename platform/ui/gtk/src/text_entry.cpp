#include "text_entry.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "binding.h"
#include "orvel/ui/window.h"

namespace orvel::ui::gtk::detail {

namespace {

struct EntryLink {
  TextField& field;
  std::function<bool()> updating;
  std::function<void()> done;
};

// The field must be the one being edited before keystrokes reach it, as a click makes it.
TextField& focusModelField(TextField& field) {
  if (field.window() && (field.window()->firstResponder() != &field || !field.isEditing())) clickModel(field);
  return field;
}

void onInsertText(GtkEditable* editable, gchar* text, gint length, gint*, gpointer data) {
  auto* link = static_cast<EntryLink*>(data);
  if (link->updating()) return;
  g_signal_stop_emission_by_name(editable, "insert-text");
  focusModelField(link->field)
      .insertText(std::string(text, length < 0 ? std::strlen(text) : std::size_t(length)));
  link->done();
}

void onDeleteText(GtkEditable* editable, gint start, gint end, gpointer data) {
  auto* link = static_cast<EntryLink*>(data);
  if (link->updating()) return;
  g_signal_stop_emission_by_name(editable, "delete-text");
  auto& field = focusModelField(link->field);
  const gint length = gtk_entry_get_text_length(GTK_ENTRY(editable));
  for (gint i = start; i < std::min(end < 0 ? length : end, length); ++i) field.deleteBackward();
  link->done();
}

// Return: the window's default button first, else the field ends its edit (as the driver does).
void onActivate(GtkEntry*, gpointer data) {
  auto* link = static_cast<EntryLink*>(data);
  Window* window = link->field.window();
  if (!window) return;
  if (!window->performKeyEquivalent("\r")) {
    if (auto* field = dynamic_cast<TextField*>(window->firstResponder()))
      field->endEditing(TextMovement::Return);
  }
  link->done();
}

void takeStyleFont(GtkWidget* entry) {
  PangoFontDescription* font = nullptr;
  gtk_style_context_get(gtk_widget_get_style_context(entry), gtk_widget_get_state_flags(entry), "font", &font,
                        nullptr);
  if (!font) return;
  PangoContext* context = gtk_widget_get_pango_context(entry);
  if (!pango_font_description_equal(font, pango_context_get_font_description(context))) {
    pango_context_set_font_description(context, font);
    gtk_widget_queue_resize(entry);
  }
  pango_font_description_free(font);
}

}  // namespace

void followStyleFont(GtkEntry* entry) {
  // Once in a window (its style is then the window's), and at every change of style after.
  g_signal_connect(entry, "hierarchy-changed",
                   G_CALLBACK(+[](GtkWidget* e, GtkWidget*) { takeStyleFont(e); }), nullptr);
  g_signal_connect_after(entry, "style-updated", G_CALLBACK(+[](GtkWidget* e) { takeStyleFont(e); }),
                         nullptr);
}

void prepareEntry(GtkEntry* entry, const TextField& field) {
  followStyleFont(entry);
  // GTK's default minimum of 150 px would widen a narrower field.
  gtk_entry_set_width_chars(entry, 0);
  gtk_entry_set_visibility(entry, !field.isSecure());
  gtk_entry_set_invisible_char(entry, 0x2022);  // the bullet the model shows
  gtk_entry_set_placeholder_text(entry, field.placeholder().c_str());
}

void connectEntry(GtkEntry* entry, TextField& field, std::function<bool()> updating,
                  std::function<void()> done) {
  auto* link = new EntryLink{field, std::move(updating), std::move(done)};
  g_object_set_data_full(G_OBJECT(entry), "orvel-entry-link", link,
                         [](gpointer data) { delete static_cast<EntryLink*>(data); });
  g_signal_connect(entry, "insert-text", G_CALLBACK(onInsertText), link);
  g_signal_connect(entry, "delete-text", G_CALLBACK(onDeleteText), link);
  g_signal_connect(entry, "activate", G_CALLBACK(onActivate), link);
}

void showModelText(GtkEntry* entry, const TextField& field) {
  const std::string text = field.stringValue();
  if (text == gtk_entry_get_text(entry)) return;
  gtk_entry_set_text(entry, text.c_str());
  gtk_editable_set_position(GTK_EDITABLE(entry), -1);
}

}  // namespace orvel::ui::gtk::detail
