/*
 * Registers the three file-chooser commands and runs each one as a native GTK chooser that does
 * not block, with its answer sent through the command's reply. A request is decoded first. A bad
 * one is answered at once; a good one builds a chooser, applies filters and the start folder, and
 * shows it. The reply is wrapped in a one-shot object stored on the chooser, so the response
 * handler sends it, or, if the chooser is finalized unanswered, the object's destructor does.
 */
#include "host/desktop/file_dialogs.h"

#include <filesystem>

#include "commands/json_reply.h"
#include "commands/messages.h"
#include "host/desktop/dialog_requests.h"

namespace sidelane::host::desktop {
namespace {

// Answers its command exactly once: with the user's choice, or with the
// closed-channel error when the chooser is finished with unanswered.
class OneShotReply {
 public:
  explicit OneShotReply(commands::ReplyFn reply) : m_reply(std::move(reply)) {}
  ~OneShotReply() {
    if (m_reply) m_reply(commands::app_error(commands::dialog_closed()));
  }
  OneShotReply(const OneShotReply&) = delete;
  OneShotReply& operator=(const OneShotReply&) = delete;

  void send(commands::CommandOutcome outcome) {
    // std::exchange empties m_reply before calling it, so a second send does nothing and the
    // destructor no longer sends the closed-channel error.
    if (auto reply = std::exchange(m_reply, nullptr)) reply(std::move(outcome));
  }

 private:
  commands::ReplyFn m_reply;
};

commands::CommandOutcome path_reply(const char* path) {
  // The path is copied into the JSON text here, so the caller may free it right after. A null
  // path, from cancel or any response other than accept, becomes JSON null.
  return commands::reply_json(path ? commands::json_string(path) : "null");
}

void add_filter(GtkFileChooser* chooser, const FileFilter& filter) {
  GtkFileFilter* gtk_filter = gtk_file_filter_new();
  gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
  for (const std::string& extension : filter.extensions)
    gtk_file_filter_add_pattern(gtk_filter, glob_for_extension(extension).c_str());
  gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* reply = static_cast<OneShotReply*>(data);
  // Any response other than accept, including closing the chooser, answers null.
  char* path = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)) : nullptr;
  // This send must come before the unref below, because dropping the last reference on the dialog
  // deletes the OneShotReply that reply points to.
  reply->send(path_reply(path));
  g_free(path);
  // The reply travels with the dialog and goes when it does.
  g_object_unref(dialog);
}

void show_chooser(GtkFileChooserNative* chooser, commands::ReplyFn reply) {
  auto* once = new OneShotReply(std::move(reply));
  // The chooser owns the OneShotReply: its destroy notify deletes the object when the chooser is
  // finalized. That also sends the closed-channel error if no response came.
  g_object_set_data_full(G_OBJECT(chooser), "sidelane-reply", once,
                         [](gpointer data) { delete static_cast<OneShotReply*>(data); });
  // The handler gets the raw pointer. It stays valid for as long as the chooser lives, since the
  // data is freed only with the chooser.
  g_signal_connect(chooser, "response", G_CALLBACK(on_response), once);
  // Not modal: the window and other choosers stay usable meanwhile.
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), FALSE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

GtkFileChooserNative* new_chooser(const std::string& title, GtkWindow* parent, GtkFileChooserAction action) {
  // An empty title passes nullptr, which leaves GTK its default title. No custom button labels are
  // set.
  return gtk_file_chooser_native_new(title.empty() ? nullptr : title.c_str(), parent, action, nullptr, nullptr);
}

// Opens the chooser in the folder asked for, when it is one; otherwise the
// chooser starts where it would anyway.
void start_in(GtkFileChooserNative* chooser, const std::string& folder) {
  // The error_code overload keeps a missing or unreadable folder from throwing; such a folder just
  // counts as not a directory.
  std::error_code ec;
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return;
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder.c_str());
}

void pick_file(const PickFileRequest& request, GtkWindow* parent, commands::ReplyFn reply) {
  GtkFileChooserNative* chooser = new_chooser(request.title, parent, GTK_FILE_CHOOSER_ACTION_OPEN);
  if (request.filter) add_filter(GTK_FILE_CHOOSER(chooser), *request.filter);
  start_in(chooser, request.start_folder);
  show_chooser(chooser, std::move(reply));
}

void pick_folder(const PickFolderRequest& request, GtkWindow* parent, commands::ReplyFn reply) {
  GtkFileChooserNative* chooser = new_chooser(request.title, parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
  start_in(chooser, request.start_folder);
  show_chooser(chooser, std::move(reply));
}

void save_file(const SaveRequest& request, GtkWindow* parent, commands::ReplyFn reply) {
  GtkFileChooserNative* chooser = new_chooser(request.title, parent, GTK_FILE_CHOOSER_ACTION_SAVE);
  auto* as_chooser = GTK_FILE_CHOOSER(chooser);
  // The chooser asks before replacing an existing file, so a returned path that exists is one the
  // user agreed to overwrite.
  gtk_file_chooser_set_do_overwrite_confirmation(as_chooser, TRUE);
  // A default path with a folder part sets both values: "/tmp/out/a.txt" opens in /tmp/out and
  // proposes a.txt, while a bare "a.txt" only proposes the name.
  if (!request.default_path.empty()) {
    const std::filesystem::path proposed(request.default_path);
    if (proposed.has_parent_path()) gtk_file_chooser_set_current_folder(as_chooser, proposed.parent_path().c_str());
    gtk_file_chooser_set_current_name(as_chooser, proposed.filename().c_str());
  }
  for (const FileFilter& filter : request.filters) add_filter(as_chooser, filter);
  show_chooser(chooser, std::move(reply));
}

}  // namespace

void register_dialog_commands(commands::Dispatcher& dispatcher, std::function<GtkWindow*()> parent) {
  // A chooser for the decoded request, or the shell's message for bad arguments.
  const auto row = [&](std::string_view name, auto decode, auto show) {
    // The command runs on the UI thread and answers through answer_later rather than by returning
    // a value.
    commands::CommandSpec spec{std::string(name), commands::Runs::UiThreadAnswersLater, "", nullptr};
    spec.answer_later = [parent, decode, show](const commands::Json& call, commands::ReplyFn reply) {
      auto request = decode(call);
      // A decode failure answers at once with the plain-string message, and no chooser is created.
      if (!request) return reply(commands::plain_error(request.error()));
      // parent is called on each command, so the chooser attaches to whatever window exists at
      // that moment, or to none.
      show(*request, parent(), std::move(reply));
    };
    dispatcher.add(std::move(spec));
  };
  row(PICK_FILE, decode_pick_file, pick_file);
  row(PICK_FOLDER, decode_pick_folder, pick_folder);
  row(SAVE_DIALOG, decode_save_dialog, save_file);
}

}  // namespace sidelane::host::desktop
