#include "text_entry.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "binding.h"
#include "orvel/ui/window.h"

namespace orvel::ui::gtk::detail {

namespace {

struct EntryLink {
  TextField& field;
  std::function<bool()> updating;
  std::function<void()> done;
  // A deletion of the whole selection waits for what follows it: GTK replaces a selection by
  // deleting it and then inserting, and the model takes the two as one edit (which its formatter
  // judges whole and may refuse whole). Nothing following, it is made on its own.
  std::optional<TextRange> pendingDeletion;
  guint pendingSource = 0;
  // GTK moves its insertion point after an insertion the model refused; the model's selection,
  // which the refusal kept, is shown again instead.
  bool keepSelection = false;
  guint keepSource = 0;
  ~EntryLink() {
    if (pendingSource) g_source_remove(pendingSource);
    if (keepSource) g_source_remove(keepSource);
  }
};

// The field must be the one being edited before edits reach it, as a click makes it.
TextField& focusModelField(TextField& field) {
  if (field.window() && (field.window()->firstResponder() != &field || !field.isEditing())) clickModel(field);
  return field;
}

TextRange selectionOf(GtkEditable* editable) {
  gint start = 0, end = 0;
  if (!gtk_editable_get_selection_bounds(editable, &start, &end))
    start = end = gtk_editable_get_position(editable);
  return {static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)};
}

void makePendingDeletion(EntryLink& link) {
  if (link.pendingSource) g_source_remove(link.pendingSource);
  link.pendingSource = 0;
  if (const auto range = std::exchange(link.pendingDeletion, std::nullopt)) {
    focusModelField(link.field).replaceCharacters(*range, {});
    link.done();
  }
}

void onInsertText(GtkEditable* editable, gchar* text, gint length, gint* position, gpointer data) {
  auto* link = static_cast<EntryLink*>(data);
  if (link->updating()) return;
  g_signal_stop_emission_by_name(editable, "insert-text");
  if (link->pendingSource) g_source_remove(link->pendingSource);
  link->pendingSource = 0;
  const TextRange range =
      std::exchange(link->pendingDeletion, std::nullopt).value_or(TextRange{std::size_t(*position), 0});
  TextField& field = focusModelField(link->field);
  if (!field.replaceCharacters(range,
                               std::string(text, length < 0 ? std::strlen(text) : std::size_t(length))) &&
      !link->keepSource) {
    link->keepSelection = true;
    link->keepSource = g_idle_add_full(
        G_PRIORITY_HIGH,
        +[](gpointer data) {
          auto* link = static_cast<EntryLink*>(data);
          link->keepSource = 0;
          link->keepSelection = false;
          return G_SOURCE_REMOVE;
        },
        link, nullptr);
  }
  // GTK puts its insertion point here once the signal returns.
  *position = static_cast<gint>(field.selectedRange().end());
  link->done();
}

void onDeleteText(GtkEditable* editable, gint start, gint end, gpointer data) {
  auto* link = static_cast<EntryLink*>(data);
  if (link->updating()) return;
  g_signal_stop_emission_by_name(editable, "delete-text");
  makePendingDeletion(*link);
  const gint length = gtk_entry_get_text_length(GTK_ENTRY(editable));
  if (end < 0 || end > length) end = length;
  if (start >= end) return;
  const TextRange range{std::size_t(start), std::size_t(end - start)};
  if (range == selectionOf(editable)) {
    link->pendingDeletion = range;
    // Before any further input: X events wait behind this priority.
    link->pendingSource = g_idle_add_full(
        G_PRIORITY_HIGH,
        +[](gpointer data) {
          auto* link = static_cast<EntryLink*>(data);
          link->pendingSource = 0;
          makePendingDeletion(*link);
          return G_SOURCE_REMOVE;
        },
        link, nullptr);
    return;
  }
  focusModelField(link->field).replaceCharacters(range, {});
  link->done();
}

// A person moved GTK's insertion point or selection (keys, the mouse): the model's follows.
void onSelectionMoved(GObject* editable, GParamSpec*, gpointer data) {
  auto* link = static_cast<EntryLink*>(data);
  if (link->updating() || !link->field.isEditing() || link->pendingDeletion) return;
  if (link->field.window() && link->field.window()->firstResponder() != &link->field) return;
  if (link->keepSelection) {
    link->done();  // shows the model's selection again
    return;
  }
  const TextRange range = selectionOf(GTK_EDITABLE(editable));
  if (range == link->field.selectedRange()) return;
  link->field.setSelectedRange(range);
  link->done();
}

// A press into the entry is a click into the field, as the driver's.
gboolean onButtonPress(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* link = static_cast<EntryLink*>(data);
  if (event->type == GDK_BUTTON_PRESS && event->button == 1) {
    makePendingDeletion(*link);
    focusModelField(link->field);
    link->done();
  }
  return FALSE;
}

// Cut, copy and paste by GTK's own keys go through the field, as the edit menu's do.
void takeClipboardAction(GtkEntry* entry, EntryLink& link, const char* signal, std::string_view action) {
  g_signal_stop_emission_by_name(entry, signal);
  makePendingDeletion(link);
  TextField& field = focusModelField(link.field);
  field.setSelectedRange(selectionOf(GTK_EDITABLE(entry)));
  if (!field.performResponderAction(action)) gtk_widget_error_bell(GTK_WIDGET(entry));
  link.done();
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
  auto* link = new EntryLink{field, std::move(updating), std::move(done), std::nullopt, 0, false, 0};
  g_object_set_data_full(G_OBJECT(entry), "orvel-entry-link", link,
                         [](gpointer data) { delete static_cast<EntryLink*>(data); });
  g_signal_connect(entry, "insert-text", G_CALLBACK(onInsertText), link);
  g_signal_connect(entry, "delete-text", G_CALLBACK(onDeleteText), link);
  g_signal_connect(entry, "notify::cursor-position", G_CALLBACK(onSelectionMoved), link);
  g_signal_connect(entry, "notify::selection-bound", G_CALLBACK(onSelectionMoved), link);
  g_signal_connect(entry, "button-press-event", G_CALLBACK(onButtonPress), link);
  g_signal_connect(entry, "cut-clipboard", G_CALLBACK(+[](GtkEntry* e, gpointer d) {
                     takeClipboardAction(e, *static_cast<EntryLink*>(d), "cut-clipboard", kCutAction);
                   }),
                   link);
  g_signal_connect(entry, "copy-clipboard", G_CALLBACK(+[](GtkEntry* e, gpointer d) {
                     takeClipboardAction(e, *static_cast<EntryLink*>(d), "copy-clipboard", kCopyAction);
                   }),
                   link);
  g_signal_connect(entry, "paste-clipboard", G_CALLBACK(+[](GtkEntry* e, gpointer d) {
                     takeClipboardAction(e, *static_cast<EntryLink*>(d), "paste-clipboard", kPasteAction);
                   }),
                   link);
  g_signal_connect(entry, "activate", G_CALLBACK(onActivate), link);
}

void showModelText(GtkEntry* entry, const TextField& field) {
  const std::string text = field.stringValue();
  const bool changed = text != gtk_entry_get_text(entry);
  if (changed) gtk_entry_set_text(entry, text.c_str());
  if (field.isEditing()) {
    const TextRange range = field.selectedRange();
    if (range != selectionOf(GTK_EDITABLE(entry)))
      gtk_editable_select_region(GTK_EDITABLE(entry), static_cast<gint>(range.location),
                                 static_cast<gint>(range.end()));
  } else if (changed) {
    gtk_editable_set_position(GTK_EDITABLE(entry), -1);
  }
}

}  // namespace orvel::ui::gtk::detail
