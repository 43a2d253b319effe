/*
 * Serves the sidelane scheme inside the web view. Each request's URI is parsed and refused unless
 * its host is localhost. A path beginning with /ipc/ goes to a command; any other path is looked
 * up among the embedded files. Every response goes out through finish with no-cache, and only file
 * responses carry the page's security policy. Command replies are finished later, when the router
 * calls back.
 */
#include "host/desktop/app_scheme.h"

#include <string>
#include <string_view>

#include "host/assets.h"

namespace sidelane::host::desktop {
namespace {

constexpr std::string_view APP_HOST = "localhost";
constexpr std::string_view IPC_PREFIX = "/ipc/";
constexpr const char* JSON_TYPE = "application/json; charset=utf-8";
constexpr const char* TEXT_TYPE = "text/plain; charset=utf-8";
// Bytes asked for per read of a request body.
constexpr gsize BODY_CHUNK = 64 * 1024;

void finish(WebKitURISchemeRequest* request, guint status, const char* reason, GBytes* body, const char* type,
            bool with_policy) {
  // finish takes ownership of body and releases it once the response has been handed to the
  // request. The stream and response references it created are dropped as well.
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, status, reason);
  webkit_uri_scheme_response_set_content_type(response, type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (with_policy)
    soup_message_headers_append(headers, "Content-Security-Policy", std::string(PAGE_SECURITY_POLICY).c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

void finish_text(WebKitURISchemeRequest* request, guint status, const char* reason, std::string_view text) {
  finish(request, status, reason, g_bytes_new(text.data(), text.size()), TEXT_TYPE, false);
}

std::string read_body(WebKitURISchemeRequest* request) {
  std::string body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (!stream) return body;
  std::string chunk(BODY_CHUNK, '\0');
  gsize got = 0;
  // Reads in 64 KiB chunks until a short or empty read. A read error ends the loop, keeping only
  // what was appended before it.
  while (g_input_stream_read_all(stream, chunk.data(), chunk.size(), &got, nullptr, nullptr) && got > 0) {
    body.append(chunk.data(), got);
    if (got < chunk.size()) break;
  }
  g_object_unref(stream);
  return body;
}

void serve_command(WebKitURISchemeRequest* request, const IpcRouter& router, std::string_view escaped_name) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (!method || std::string_view(method) != "POST")
    return finish_text(request, 405, "Method Not Allowed", "POST only");
  // The URI was parsed with its path left encoded, so the command name is percent-decoded here. An
  // escape the decoder rejects yields nullptr, which is answered as not found.
  char* name = g_uri_unescape_string(std::string(escaped_name).c_str(), nullptr);
  if (!name) return finish_text(request, 404, "Not Found", "not found");
  std::string command(name);
  g_free(name);
  // The callback may run after on_request has returned, so this reference keeps the request alive
  // until the callback finishes it and drops the reference.
  g_object_ref(request);
  router.route(command, read_body(request), [request](commands::CommandOutcome out) {
    finish(request, out.ok ? 200 : 400, out.ok ? "OK" : "Bad Request", g_bytes_new(out.json.data(), out.json.size()),
           JSON_TYPE, false);
    g_object_unref(request);
  });
}

void serve_asset(WebKitURISchemeRequest* request, std::string_view path) {
  const auto asset = find_asset(path);
  if (!asset) return finish_text(request, 404, "Not Found", "not found");
  // The asset bytes live in the executable for its whole run, so the GBytes wraps them without
  // copying.
  finish(request, 200, "OK", g_bytes_new_static(asset->bytes.data(), asset->bytes.size()),
         std::string(content_type_for(asset->path)).c_str(), true);
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& router = *static_cast<const IpcRouter*>(data);
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED_PATH, nullptr);
  if (!uri) return finish_text(request, 400, "Bad Request", "bad address");
  const char* host = g_uri_get_host(uri);
  const std::string path = g_uri_get_path(uri);
  // The host is compared, and the path already copied, before the URI is released, because host
  // points into the URI.
  const bool ours = host && std::string_view(host) == APP_HOST;
  g_uri_unref(uri);
  if (!ours) return finish_text(request, 404, "Not Found", "not found");
  if (path.starts_with(IPC_PREFIX))
    return serve_command(request, router, std::string_view(path).substr(IPC_PREFIX.size()));
  serve_asset(request, path);
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, const IpcRouter& router) {
  // The router is passed as the handler's data with no destroy function, so nothing keeps it
  // alive; that is why it must outlive the context.
  webkit_web_context_register_uri_scheme(context, APP_SCHEME, on_request, const_cast<IpcRouter*>(&router), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // A secure origin, and one that fetch() may call (the commands).
  webkit_security_manager_register_uri_scheme_as_secure(security, APP_SCHEME);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, APP_SCHEME);
}

}  // namespace sidelane::host::desktop
