#include "platform/message_box.h"

#include <gtk/gtk.h>

#include <cstdio>

#include "platform/webview_window.h"

namespace norvane::platform {
namespace {

// A plain dialog rather than GtkMessageDialog, which no longer shows an
// icon in GTK 3: the icon, the text, the buttons.
GtkWidget* messageDialog(const std::string& message, const char* iconName, bool question) {
  GtkWidget* dialog = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(dialog), kMessageBoxCaption);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_window_set_type_hint(GTK_WINDOW(dialog), GDK_WINDOW_TYPE_HINT_DIALOG);

  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 16);
  gtk_container_set_border_width(GTK_CONTAINER(row), 16);
  GtkWidget* icon = gtk_image_new_from_icon_name(iconName, GTK_ICON_SIZE_DIALOG);
  gtk_widget_set_valign(icon, GTK_ALIGN_START);
  GtkWidget* text = gtk_label_new(message.c_str());
  gtk_label_set_xalign(GTK_LABEL(text), 0);
  gtk_label_set_line_wrap(GTK_LABEL(text), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(text), 70);
  gtk_box_pack_start(GTK_BOX(row), icon, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), text, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), row, TRUE, TRUE, 0);

  GtkWidget* focus = nullptr;
  if (question) {
    focus = gtk_dialog_add_button(GTK_DIALOG(dialog), "Non", GTK_RESPONSE_NO);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "Oui", GTK_RESPONSE_YES);
    // Enter alone must not answer yes to a question that changes files.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_NO);
  } else {
    focus = gtk_dialog_add_button(GTK_DIALOG(dialog), "OK", GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  }
  gtk_widget_show_all(row);
  gtk_widget_grab_focus(focus);  // Enter and Space dismiss it, as on Windows
  return dialog;
}

// Runs the dialog to its answer; -1 without a display.
int runDialog(const std::string& message, const char* iconName, bool question) {
  if (displayAvailable() && gtk_init_check(nullptr, nullptr)) {
    GtkWidget* dialog = messageDialog(message, iconName, question);
    // The dialog may also be destroyed from outside (a session ending).
    bool destroyed = false;
    g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer flag) {
                       *static_cast<bool*>(flag) = true;
                     }),
                     &destroyed);
    g_object_ref(dialog);
    const int answer = gtk_dialog_run(GTK_DIALOG(dialog));
    if (!destroyed) gtk_widget_destroy(dialog);
    g_object_unref(dialog);
    // Let the display take the dialog away before the process goes on.
    while (gtk_events_pending()) gtk_main_iteration();
    return answer;
  }
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  return -1;
}

}  // namespace

void showError(const std::string& message) { (void)runDialog(message, "dialog-error", false); }

bool ask(const std::string& message) { return runDialog(message, "dialog-warning", true) == GTK_RESPONSE_YES; }

}  // namespace norvane::platform
