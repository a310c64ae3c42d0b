/*
 * Runs a GTK file dialog as a front for a panel's model window. The constructor copies the panel's
 * settings into the dialog and shows it without blocking; the outcome comes later through
 * onResponse(). That handler finds the panel's own controls by their tags, fills in the path and
 * clicks a model button, so the panel decides what happens next. The panel and its window must
 * outlive the dialog, which refers to both.
 */
#include "file_chooser.h"

#include <string>

#include "binding.h"
#include "orvel/ui/button.h"
#include "orvel/ui/text_field.h"

namespace orvel::ui::gtk::detail {

namespace {

// Looks at the content view's direct subviews only. The first view with the tag settles it: null
// comes back when that view is of another type, as when no view has the tag.
template <typename T>
T* tagged(const Window& window, int tag) {
  for (const auto& view : window.contentView()->subviews())
    if (view->tag() == tag) return dynamic_cast<T*>(view.get());
  return nullptr;
}

// A panel that is no SavePanel must be an OpenPanel, as the cast is unchecked. Directories without
// files selects a folder; directories together with files gives the plain open action.
GtkFileChooserAction actionFor(const Panel& panel) {
  if (dynamic_cast<const SavePanel*>(&panel)) return GTK_FILE_CHOOSER_ACTION_SAVE;
  const auto& open = static_cast<const OpenPanel&>(panel);
  return open.canChooseDirectories() && !open.canChooseFiles() ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                               : GTK_FILE_CHOOSER_ACTION_OPEN;
}

}  // namespace

FileChooser::FileChooser(Panel& panel, Window& panelWindow, GtkWindow* parent)
    : panelWindow_(panelWindow),
      dialog_(gtk_file_chooser_dialog_new(panel.title().c_str(), parent, actionFor(panel), "_Cancel",
                                          GTK_RESPONSE_CANCEL, panel.prompt().c_str(), GTK_RESPONSE_ACCEPT,
                                          nullptr)),
      error_(gtk_label_new(nullptr)) {
  // GTK owns a toplevel window itself, so this takes a reference of our own: dialog_ stays a valid
  // pointer until the destructor, even if GTK destroys the dialog first.
  g_object_ref_sink(dialog_);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog_);
  gtk_window_set_modal(GTK_WINDOW(dialog_), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog_), GTK_RESPONSE_ACCEPT);
  gtk_file_chooser_set_create_folders(chooser, panel.canCreateDirectories());
  if (!panel.directory().empty()) gtk_file_chooser_set_current_folder(chooser, panel.directory().c_str());
  if (auto* save = dynamic_cast<SavePanel*>(&panel))
    gtk_file_chooser_set_current_name(chooser, save->nameFieldStringValue().c_str());
  if (!panel.allowedFileTypes().empty()) {
    // The panel's own test decides (extensions compared without regard to case).
    GtkFileFilter* filter = gtk_file_filter_new();
    // The types "png" and "txt" read "*.png, *.txt" in the filter's list.
    std::string name;
    for (const auto& type : panel.allowedFileTypes()) name += (name.empty() ? "" : ", ") + ("*." + type);
    gtk_file_filter_set_name(filter, name.c_str());
    gtk_file_filter_add_custom(
        filter, GTK_FILE_FILTER_DISPLAY_NAME,
        [](const GtkFileFilterInfo* info, gpointer data) -> gboolean {
          return info->display_name && static_cast<const Panel*>(data)->typeAllowed(info->display_name);
        },
        &panel, nullptr);
    gtk_file_chooser_add_filter(chooser, filter);
    gtk_file_chooser_set_filter(chooser, filter);
  }
  GtkWidget* extra = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  if (!panel.message().empty())
    gtk_box_pack_start(GTK_BOX(extra), gtk_label_new(panel.message().c_str()), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(extra), error_, FALSE, FALSE, 0);
  gtk_widget_show_all(extra);
  gtk_file_chooser_set_extra_widget(chooser, extra);
  g_signal_connect(dialog_, "response", G_CALLBACK(onResponse), this);
  gtk_widget_show(dialog_);
}

FileChooser::~FileChooser() {
  gtk_widget_destroy(dialog_);
  g_object_unref(dialog_);
}

void FileChooser::onResponse(GtkDialog*, gint response, gpointer data) {
  auto* self = static_cast<FileChooser*>(data);
  Window& window = self->panelWindow_;
  // Anything but acceptance counts as cancelling, closing the dialog by its frame included.
  if (response != GTK_RESPONSE_ACCEPT) {
    if (auto* cancel = tagged<Button>(window, Panel::kCancelButtonTag)) clickModel(*cancel);
    return;
  }
  gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(self->dialog_));
  auto* field = tagged<TextField>(window, Panel::kPathFieldTag);
  auto* prompt = tagged<Button>(window, Panel::kPromptButtonTag);
  // GTK gives no filename when nothing is chosen or the choice has no local path; the dialog then
  // stays as it is.
  if (!chosen || !field || !prompt) {
    g_free(chosen);
    return;
  }
  // As a person types the path into the panel and presses its prompt button.
  field->setStringValue(chosen);
  g_free(chosen);
  clickModel(*prompt);
  // A window still visible after the click means the panel refused the path, so its reason is
  // copied below the chooser.
  if (window.isVisible())
    if (auto* error = tagged<TextField>(window, Panel::kErrorLabelTag))
      gtk_label_set_text(GTK_LABEL(self->error_), error->stringValue().c_str());
}

}  // namespace orvel::ui::gtk::detail
