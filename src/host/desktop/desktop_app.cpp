#include "host/desktop/desktop_app.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <optional>

#include "commands/registry.h"
#include "host/desktop/app_icon.h"
#include "host/desktop/app_scheme.h"
#include "host/desktop/ipc_router.h"
#include "host/desktop/launch_request.h"
#include "host/desktop/main_window.h"
#include "host/desktop/test_hook.h"
#include "host/desktop/tray_icon.h"
#include "host/desktop/web_profile.h"
#include "host/single_instance/single_instance.h"
#include "host/startup.h"
#include "host/single_instance/waiting_launches.h"
#include "platform/app_dirs.h"
#include "platform/app_icon_location.h"
#include "platform/autostart.h"
#include "platform/logging.h"
#include "platform/portable.h"
#include "runtime/worker_pool.h"

namespace sidelane::host::desktop {
namespace fs = std::filesystem;
namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

std::string current_directory() {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  return ec ? std::string() : cwd.string();
}

extern "C" char** environ;

// The comparison a command line asks for; the program path is not a path to compare.
std::optional<LaunchRequest> request_in(const single_instance::Notification& launch) {
  if (launch.args.empty()) return std::nullopt;
  return launch_request_for(launch.directory, {launch.args.begin() + 1, launch.args.end()});
}

// The comparison a waiting launch asks for, its output file made absolute
// in the launching copy's directory as its paths are.
std::optional<LaunchRequest> request_in(const single_instance::WaitRequest& launch) {
  auto request = launch_request_for(launch.directory, launch.paths);
  if (request && !launch.output.empty())
    request->output = (fs::path(launch.directory) / launch.output).lexically_normal().string();
  return request;
}

std::expected<fs::path, std::string> runtime_folder() {
  auto folder = single_instance::runtime_folder(platform::process_env, platform::account_home());
  if (!folder)
    platform::log_warn("sidelane::host::single_instance",
                       fmt::format("single-instance: instance lock failed ({})", folder.error()));
  return folder;
}

single_instance::Decision coordinate(const std::string& payload, std::optional<fs::path>& runtime_dir) {
  auto folder = runtime_folder();
  if (!folder) return {single_instance::Role::Unprotected, nullptr, folder.error()};
  runtime_dir = *folder;
  return single_instance::decide(single_instance::locations_in(*runtime_dir), payload);
}

// A copy that runs without the single instance says so once in the window:
// later launches open windows of their own.
commands::StartupNotice single_instance_off(const std::string& cause) {
  const auto folder = single_instance::runtime_folder_location(platform::process_env, platform::account_home());
  return {std::string(commands::NOTICE_SINGLE_INSTANCE_OFF), folder ? folder->string() : std::string(), cause};
}

// The window for a waiting launch: this program again, without paths, in a
// session of its own and with no terminal, so that it outlives the launch
// and whatever started it.
bool start_window_program() {
  posix_spawn_file_actions_t files;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&files);
  posix_spawnattr_init(&attributes);
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    posix_spawn_file_actions_addopen(&files, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  char program[] = "/proc/self/exe";
  char name[] = "sidelane";
  char* argv[] = {name, nullptr};
  pid_t pid = 0;
  const int failed = ::posix_spawn(&pid, program, &files, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  if (failed) platform::log_warn("sidelane::host::desktop", fmt::format("starting the window failed ({})", failed));
  return failed == 0;
}

// `--wait` or `-o MERGED`: hand the request to the running window (started
// when there is none) and exit with the outcome of its view.
int run_waiting_launch(const LaunchLine& line) {
  const auto folder = runtime_folder();
  if (!folder) {
    std::cerr << "sidelane: no folder for the single-instance coordination; cannot wait for a window\n";
    return single_instance::WAIT_FAILED;
  }
  const std::string payload = single_instance::build_wait_payload({current_directory(), line.output, line.paths});
  return single_instance::wait_for_outcome(single_instance::locations_in(*folder), payload, start_window_program);
}

// Everything the running program holds, in the order it is built. It is
// taken down window first, then the instance lock, then the workers, so no
// command is still running when the dispatcher and the services go.
class DesktopProgram {
 public:
  DesktopProgram(std::unique_ptr<HostServices> services, std::unique_ptr<single_instance::Primary> primary,
                 const std::optional<fs::path>& runtime_dir)
      : m_services(std::move(services)),
        m_primary(std::move(primary)),
        m_workers(std::make_unique<runtime::WorkerPool>(runtime::default_worker_count())),
        m_dispatcher(*m_workers),
        m_router(
            m_dispatcher, [this]() -> GtkWindow* { return m_window ? m_window->window() : nullptr; },
            [this](int id, single_instance::LaunchOutcome outcome) { m_waiting.report(id, outcome); },
            [this] { quit(); }) {
    m_services->context.switch_auto_start = [](bool enable) {
      if (auto switched = platform::set_autostart(enable); !switched)
        platform::log_warn("sidelane::host::desktop", fmt::format("auto-start not switched: {}", switched.error()));
    };
    commands::register_all_commands(m_dispatcher, m_services->context);
    m_context = new_web_context(platform::portable_base());
    register_app_scheme(m_context, m_router);
    const config::WindowState recorded = m_services->config.snapshot().window;
    m_window = std::make_unique<MainWindow>(
        m_context,
        RecordedWindow{recorded.width, recorded.height, recorded.maximized},
        [this] { request_quit(); });
    if (m_primary)
      m_primary->listen([this](single_instance::Notification launch) { on_second_launch(launch); },
                        [this](single_instance::WaitRequest launch, UniqueFd connection) {
                          on_waiting_launch(launch, std::move(connection));
                        });

    // The installed icon (by name from the theme, or the file under the
    // prefix or the build folder); a lone executable writes out its own.
    fs::path icon_folder;
    if (const auto icon = platform::app_icon_location())
      icon_folder = icon->folder;
    else if (runtime_dir && write_app_icon(*runtime_dir))
      icon_folder = *runtime_dir;
    m_tray = std::make_unique<TrayIcon>(
        icon_folder, [this] { m_window->present(); }, [this] { request_quit(); });
    // Asked to end (a log-out, or a later copy taking over from a copy whose
    // loop was busy): quit as from the tray, once the loop gets to it.
    for (int signal : {SIGTERM, SIGINT}) m_signal_sources.push_back(g_unix_signal_add(signal, on_end_signal, this));
    m_test_hook =
        TestHook::start_from_env({m_window->web_view(), [this](std::string_view id) { return m_tray->activate(id); },
                                  [this] { gtk_window_close(m_window->window()); }});
  }

  ~DesktopProgram() {
    for (guint source : m_signal_sources) g_source_remove(source);
    m_test_hook.reset();
    m_tray.reset();
    m_window.reset();
    g_object_unref(m_context);
    // A new launch may become the primary while commands still in flight
    // finish; those must finish before the dispatcher they run in goes.
    m_primary.reset();
    m_workers.reset();
  }

  void open(const std::optional<LaunchRequest>& request) {
    if (request) m_window->open(*request);
  }

 private:
  void on_second_launch(const single_instance::Notification& launch) {
    m_window->present();
    open(request_in(launch));
  }

  // The launch hears its exit code when the page reports how its view
  // ended, or when the program ends first.
  void on_waiting_launch(const single_instance::WaitRequest& launch, UniqueFd connection) {
    auto request = request_in(launch);
    // Nothing to show: the connection closes unanswered, a failure to the launch.
    if (!request) return;
    request->launch_id = m_waiting.add(std::move(connection), !request->output.empty());
    m_window->present();
    open(request);
  }

  static gboolean on_end_signal(gpointer self) {
    static_cast<DesktopProgram*>(self)->quit();
    return G_SOURCE_CONTINUE;
  }

  // The tray's "退出" and closing the window alike: without a notification
  // area a closed window could not be brought back, so closing ends the
  // program too. A page holding unsaved work asks the user first and ends
  // the program through close_window; the window comes forward for that.
  void request_quit() {
    if (m_quitting) return;
    m_window->ask_page_to_close([this](bool page_asks) {
      if (page_asks)
        m_window->present();
      else
        quit();
    });
  }

  // Ends the program: the geometry is recorded and saved first.
  void quit() {
    if (m_quitting) return;
    m_quitting = true;
    // Launches still waiting fail: merges not saved stay unresolved.
    m_waiting.end_all();
    const WindowGeometry geometry = m_window->geometry();
    m_services->config.update([&](config::AppConfig& c) {
      c.window.width = geometry.width;
      c.window.height = geometry.height;
      c.window.maximized = geometry.maximized;
    });
    gtk_widget_hide(GTK_WIDGET(m_window->window()));
    gtk_main_quit();
  }

  std::unique_ptr<HostServices> m_services;
  std::unique_ptr<single_instance::Primary> m_primary;
  std::unique_ptr<runtime::WorkerPool> m_workers;
  single_instance::WaitingLaunches m_waiting;
  commands::Dispatcher m_dispatcher;
  IpcRouter m_router;
  WebKitWebContext* m_context = nullptr;
  std::unique_ptr<MainWindow> m_window;
  std::unique_ptr<TrayIcon> m_tray;
  std::unique_ptr<TestHook> m_test_hook;
  std::vector<guint> m_signal_sources;
  bool m_quitting = false;
};

}  // namespace

int run_desktop(const std::vector<std::string>& args) {
  // The log is open before the single-instance decision, whose lines matter
  // most in the copy that hands over and exits. start_up() reopens it later;
  // this session only closes it at the very end.
  platform::LoggingSession early_log = platform::start_logging(platform::app_dirs().logs);

  // Refused rather than opened, or saved, under another name.
  if (const auto bad = single_instance::field_not_utf8(current_directory(), args)) {
    std::cerr << "sidelane: the path " << *bad << " is not valid UTF-8 and cannot be opened\n";
    return EXIT_USAGE;
  }
  const LaunchLine line = parse_launch_line(args.empty() ? args : std::vector<std::string>(args.begin() + 1, args.end()));
  if (line.wait) return run_waiting_launch(line);

  const std::string payload = single_instance::build_payload(current_directory(), args);
  std::optional<fs::path> runtime_dir;
  single_instance::Decision decision = coordinate(payload, runtime_dir);
  if (decision.role == single_instance::Role::Exit) return EXIT_OK;

  g_set_prgname(std::string(platform::APP_ID).c_str());
  g_set_application_name(WINDOW_TITLE);
  if (!gtk_init_check(nullptr, nullptr)) {
    std::cerr << "sidelane: cannot open the display\n" << BUILD_FAILED << '\n';
    return EXIT_FAILED;
  }
  auto services = start_up();
  if (!services) {
    std::cerr << services.error() << '\n';
    return EXIT_FAILED;
  }

  if (decision.role == single_instance::Role::Unprotected)
    (*services)->context.startup_notices.push_back(single_instance_off(decision.failure));
  DesktopProgram program(std::move(*services), std::move(decision.primary), runtime_dir);
  program.open(request_in(single_instance::parse_payload(payload)));
  gtk_main();
  return EXIT_OK;
}

}  // namespace sidelane::host::desktop
