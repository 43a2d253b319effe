/*
 * Builds the test hook one of two ways. Without SIDELANE_TEST_HOOK_BUILT_IN, start_from_env is a
 * stub that returns nullptr. With it, start_from_env checks the socket's folder, binds a Unix
 * stream socket and starts a GSocketService. Each connection from the same user has one line read
 * asynchronously; handle splits that line into a word and an argument and replies through answer,
 * which also closes and releases the connection. Replies are single JSON lines made by ok_line and
 * error_line. The incoming handler holds a raw pointer to the TestHook, so the destructor
 * disconnects it before stopping the service.
 */
#include "host/desktop/test_hook.h"

// Without the hook built in, nothing of it is compiled: no socket, no
// request words, not even the variable's name.
#ifndef SIDELANE_TEST_HOOK_BUILT_IN

namespace sidelane::host::desktop {

// Returning nullptr tells every caller the hook is off, with no other code path compiled in.
std::unique_ptr<TestHook> TestHook::start_from_env(TestHookTargets) { return nullptr; }
TestHook::~TestHook() = default;

}  // namespace sidelane::host::desktop

#else

#include <gio/gunixsocketaddress.h>
#include <glib/gstdio.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "commands/json_reply.h"
#include "host/desktop/main_loop.h"
#include "platform/logging.h"

namespace sidelane::host::desktop {
namespace {

// value_json is pasted in as it is, so it must already be JSON. For example, ok_line("null") gives
// {"ok":true,"value":null} followed by a newline.
std::string ok_line(std::string_view value_json) { return "{\"ok\":true,\"value\":" + std::string(value_json) + "}\n"; }
// json_string quotes and escapes the message, so any text can be passed.
std::string error_line(std::string_view message) { return "{\"ok\":false,\"error\":" + commands::json_string(message) + "}\n"; }

// Writes the answer and closes the connection.
void answer(GSocketConnection* connection, const std::string& line) {
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
  // Write errors are not checked: the connection is closed either way.
  g_output_stream_write_all(out, line.data(), line.size(), nullptr, nullptr, nullptr);
  g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
  // Drops the reference taken in on_incoming; every request path ends in exactly one call here.
  g_object_unref(connection);
}

// Only the owner may connect, on top of the folder's own 0700.
constexpr mode_t SOCKET_MODE = 0600;

// A folder of this user that nobody else may enter.
bool is_private_folder(const std::filesystem::path& folder) {
  // lstat rather than stat, so a symbolic link in place of the folder is not a directory and is
  // refused. An empty parent, for a socket path with no slash, checks the current directory.
  struct stat st {};
  // The 077 mask demands no group or other permission bits: 0700 passes, 0750 fails.
  return ::lstat(folder.empty() ? "." : folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

bool from_this_user(GSocketConnection* connection) {
  // Reads the Unix socket peer's credentials; if they cannot be read, the connection is refused.
  GCredentials* credentials = g_socket_get_credentials(g_socket_connection_get_socket(connection), nullptr);
  if (!credentials) return false;
  const uid_t uid = g_credentials_get_unix_user(credentials, nullptr);
  g_object_unref(credentials);
  return uid == ::geteuid();
}

// Carries the hook and an extra reference to the connection through the asynchronous read; the
// read callback frees it.
struct PendingRead {
  TestHook* hook;
  GSocketConnection* connection;
};

}  // namespace

std::unique_ptr<TestHook> TestHook::start_from_env(TestHookTargets targets) {
  const char* path = std::getenv(TEST_HOOK_ENV);
  // An unset or empty variable leaves the hook off.
  if (!path || !*path) return nullptr;
  if (!is_private_folder(std::filesystem::path(path).parent_path())) {
    platform::log_warn("sidelane::host::desktop", "test hook refused: its folder is open to other users");
    return nullptr;
  }
  auto hook = std::unique_ptr<TestHook>(new TestHook(std::move(targets)));
  // Binding fails on an existing file, so whatever sits at the path is removed first; a failed
  // unlink is ignored.
  g_unlink(path);
  GSocketAddress* address = g_unix_socket_address_new(path);
  hook->m_service = g_socket_service_new();
  const bool listening =
      g_socket_listener_add_address(G_SOCKET_LISTENER(hook->m_service), address, G_SOCKET_TYPE_STREAM,
                                    G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, nullptr);
  g_object_unref(address);
  // chmod narrows the new socket to SOCKET_MODE. On failure here the half-built hook is destroyed,
  // and its destructor releases the service.
  if (!listening || ::chmod(path, SOCKET_MODE) != 0) return nullptr;
  // The handler receives the raw hook pointer; the destructor disconnects by that same pointer.
  g_signal_connect(hook->m_service, "incoming", G_CALLBACK(on_incoming), hook.get());
  g_socket_service_start(hook->m_service);
  return hook;
}

TestHook::~TestHook() {
  if (!m_service) return;
  g_signal_handlers_disconnect_by_data(m_service, this);
  g_socket_service_stop(m_service);
  g_socket_listener_close(G_SOCKET_LISTENER(m_service));
  g_object_unref(m_service);
}

gboolean TestHook::on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self) {
  // Not taken: the service drops the connection unread.
  if (!from_this_user(connection)) return TRUE;
  // A data stream is made for each connection; the read callback unrefs it as its source.
  GDataInputStream* in = g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(connection)));
  auto* pending = new PendingRead{static_cast<TestHook*>(self), G_SOCKET_CONNECTION(g_object_ref(connection))};
  g_data_input_stream_read_line_async(
      in, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes ownership of the PendingRead, so it is freed on every return path.
        std::unique_ptr<PendingRead> read(static_cast<PendingRead*>(data));
        char* line = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result, nullptr, nullptr);
        g_object_unref(source);
        // NULL means end of stream with nothing read, or a read error.
        if (!line) return answer(read->connection, error_line("no request"));
        const std::string request(line);
        g_free(line);
        read->hook->handle(read->connection, request);
      },
      pending);
  // TRUE claims the connection; the reply is written later from the callbacks.
  return TRUE;
}

void TestHook::handle(GSocketConnection* connection, const std::string& line) {
  // The first space splits word from argument. "eval return 1+1" gives op "eval" and arg "return
  // 1+1". "close" has no space, so op is the whole line and arg is empty.
  const auto space = line.find(' ');
  const std::string op = line.substr(0, space);
  const std::string arg = space == std::string::npos ? std::string() : line.substr(space + 1);

  if (op == "eval") {
    // arg is the body of an async function, so it may await. The connection pointer travels as
    // callback data, and answer releases it.
    webkit_web_view_call_async_javascript_function(
        m_targets.web_view, arg.c_str(), static_cast<gssize>(arg.size()), nullptr, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
          auto* connection = static_cast<GSocketConnection*>(data);
          GError* error = nullptr;
          JSCValue* value =
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
          if (!value) {
            answer(connection, error_line(error ? error->message : "script failed"));
            g_clear_error(&error);
            return;
          }
          // undefined has no JSON form and is sent as null, as is a value the conversion gives no
          // text for. For example, "eval return [1,2]" answers {"ok":true,"value":[1,2]}.
          char* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
          answer(connection, ok_line(json ? json : "null"));
          g_free(json);
          g_object_unref(value);
        },
        connection);
    return;
  }
  if (op == "tray") {
    // "quit" only asks the loop to end after this handler: the answer still goes out.
    const bool chosen = m_targets.activate_tray_item && m_targets.activate_tray_item(arg);
    return answer(connection, chosen ? ok_line("null") : error_line("no tray item " + arg));
  }
  if (op == "close") {
    m_targets.close_window();
    return answer(connection, ok_line("null"));
  }
  if (op == "block") {
    char* rest = nullptr;
    // strtol reads the leading number and leaves rest at what follows. "block 3000 /tmp/go" gives
    // ms 3000 and release "/tmp/go". With no number, ms is 0 and the loop below never runs.
    const long ms = std::strtol(arg.c_str(), &rest, 10);
    std::string release = rest;
    release.erase(0, release.find_first_not_of(' '));
    // The reply goes out before the work is posted, so the client has its answer before the main
    // loop stops serving.
    answer(connection, ok_line("null"));
    post_to_main_loop([ms, release] {
      constexpr gint64 STEP_US = 50'000;
      const gint64 until = g_get_monotonic_time() + static_cast<gint64>(ms) * 1000;
      while (g_get_monotonic_time() < until) {
        if (!release.empty() && g_file_test(release.c_str(), G_FILE_TEST_EXISTS)) break;
        // Sleeps in steps of at most 50 ms (g_usleep takes microseconds) and checks the release
        // file between steps. The +1 keeps the final step above zero.
        g_usleep(static_cast<gulong>(std::min(STEP_US, until - g_get_monotonic_time() + 1)));
      }
    });
    return;
  }
  // Any other word gets an error reply, and the connection is still closed.
  answer(connection, error_line("unknown request: " + op));
}

}  // namespace sidelane::host::desktop

#endif
