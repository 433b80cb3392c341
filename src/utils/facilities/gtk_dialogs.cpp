/*
 * Shows native file choosers and message dialogs for the pages. dialog_open and dialog_save go
 * through run_chooser. It reads title, filters, default path and the multiple flag from the page's
 * JSON, connects a heap-allocated ChooserCall that carries the reply, and shows the dialog.
 * on_chooser_response turns the chosen file names into JSON, answers, frees the call and drops the
 * dialog. dialog_message picks the message type and buttons from its kind and arguments, and
 * on_message_response answers with a boolean or null before destroying the dialog.
 */
#include "utils/facilities/gtk_dialogs.h"

#include <filesystem>
#include <memory>
#include <string>

namespace vextral {

using nlohmann::json;

namespace {

// Falls back when the field is missing or is not a string: with {"title": 3}, the fallback is
// used.
std::string text_arg(const json& args, const char* name, const std::string& fallback = "") {
  auto it = args.find(name);
  return it != args.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Only a real boolean true counts; "true" or 1 give false.
bool bool_arg(const json& args, const char* name) {
  auto it = args.find(name);
  return it != args.end() && it->is_boolean() && it->get<bool>();
}

// Each object in "filters" becomes one filter, named "Files" by default, and non-object items are
// skipped. An extension "png" adds "*.png" and "*.PNG", while "*" matches every file.
void add_filters(GtkFileChooser* chooser, const json& args) {
  auto it = args.find("filters");
  if (it == args.end() || !it->is_array()) return;
  for (const auto& f : *it) {
    if (!f.is_object()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, text_arg(f, "name", "Files").c_str());
    if (f.contains("extensions") && f["extensions"].is_array()) {
      for (const auto& ext : f["extensions"]) {
        if (!ext.is_string()) continue;
        std::string e = ext.get<std::string>();
        std::string pattern = e == "*" ? "*" : "*." + e;
        gtk_file_filter_add_pattern(filter, pattern.c_str());
        if (e != "*") {
          // Upper-case names too ("PHOTO.PNG").
          std::string upper = pattern;
          for (auto& c : upper) c = static_cast<char>(g_ascii_toupper(c));
          gtk_file_filter_add_pattern(filter, upper.c_str());
        }
      }
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// defaultPath: a folder opens there; a file path opens its folder and proposes its name.
void apply_default_path(GtkFileChooser* chooser, const json& args, bool saving) {
  std::string path = text_arg(args, "defaultPath");
  if (path.empty()) return;
  // Errors from the filesystem checks go into ec and count as "not a directory" instead of
  // throwing.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    gtk_file_chooser_set_current_folder(chooser, path.c_str());
    return;
  }
  std::filesystem::path p(path);
  // For "/home/u/report.pdf", the chooser opens in /home/u if that folder exists. A save also
  // proposes "report.pdf", even when the folder is missing.
  if (p.has_parent_path() && std::filesystem::is_directory(p.parent_path(), ec)) {
    gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
  }
  if (saving) gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
}

// Carries the reply across the asynchronous response. run_chooser allocates it, and
// on_chooser_response takes ownership and frees it.
struct ChooserCall {
  Reply reply;
  bool multiple;
};

void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<ChooserCall> call(static_cast<ChooserCall*>(data));
  // Cancelling or closing the dialog leaves the answer null.
  json result = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    // With multiple the answer is always an array, even with one or no paths; otherwise it is the
    // first path, or null if the list is empty.
    if (call->multiple) {
      result = json::array();
      for (GSList* f = files; f; f = f->next) result.push_back(static_cast<char*>(f->data));
    } else if (files) {
      result = static_cast<char*>(files->data);
    }
    g_slist_free_full(files, g_free);
  }
  call->reply(std::move(result));
  // Releases the reference from gtk_file_chooser_native_new, which has kept the dialog alive until
  // its response.
  g_object_unref(dialog);
}

void run_chooser(GtkWindow* parent, GtkFileChooserAction action, const json& args, Reply reply,
                 bool multiple) {
  bool saving = action == GTK_FILE_CHOOSER_ACTION_SAVE;
  std::string title = text_arg(args, "title", saving ? "Save" : "Open");
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title.c_str(), parent, action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  // A save to an existing file asks before overwriting.
  if (saving) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  add_filters(chooser, args);
  apply_default_path(chooser, args, saving);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response),
                   (new ChooserCall{std::move(reply), multiple}));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

struct MessageCall {
  Reply reply;
  bool question;
};

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<MessageCall> call(static_cast<MessageCall*>(data));
  if (call->question) {
    // "ask" is true only for Yes and "confirm" only for OK; No, Cancel or closing the window give
    // false.
    call->reply(json(response == GTK_RESPONSE_YES || response == GTK_RESPONSE_OK));
  } else {
    call->reply(json(nullptr));
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace

void dialog_open(GtkWindow* parent, const json& args, Reply reply) {
  // "directory" switches to folder selection; "multiple" applies to both files and folders.
  bool directory = bool_arg(args, "directory");
  run_chooser(parent,
              directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
              args, std::move(reply), bool_arg(args, "multiple"));
}

void dialog_save(GtkWindow* parent, const json& args, Reply reply) {
  run_chooser(parent, GTK_FILE_CHOOSER_ACTION_SAVE, args, std::move(reply), false);
}

void dialog_message(GtkWindow* parent, const char* kind, const json& args, Reply reply) {
  auto message = args.find("message");
  // A missing or non-string message answers at once with an error and shows no dialog. For
  // example, dialog|ask without a message gives "invalid args `message` for command `dialog|ask`:
  // expected a string".
  if (message == args.end() || !message->is_string()) {
    reply(make_error(std::string("invalid args `message` for command `dialog|") + kind +
                     "`: expected a string"));
    return;
  }
  std::string level = text_arg(args, "kind", "info");
  // The page's "kind" of "warning" or "error" takes precedence. Otherwise "message" shows an info
  // icon, and "ask" and "confirm" show a question icon.
  GtkMessageType type = level == "warning"               ? GTK_MESSAGE_WARNING
                        : level == "error"               ? GTK_MESSAGE_ERROR
                        : std::string(kind) == "message" ? GTK_MESSAGE_INFO
                                                         : GTK_MESSAGE_QUESTION;
  std::string k = kind;
  GtkButtonsType buttons = k == "ask"       ? GTK_BUTTONS_YES_NO
                           : k == "confirm" ? GTK_BUTTONS_OK_CANCEL
                                            : GTK_BUTTONS_OK;
  // With a title, the title is the bold primary text and the message the secondary text; without
  // one, the message is the primary text and the window title is left empty.
  std::string title = text_arg(args, "title");
  // The text goes in as a plain string (no markup), so page texts cannot inject markup.
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type, buttons,
      "%s", title.empty() ? message->get<std::string>().c_str() : title.c_str());
  if (!title.empty()) {
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                             message->get<std::string>().c_str());
  }
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response),
                   (new MessageCall{std::move(reply), k != "message"}));
  gtk_widget_show(dialog);
}

}  // namespace vextral
