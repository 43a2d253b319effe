// `sidelane serve [--port N]`: the interface and the commands over HTTP on
// 127.0.0.1 only. Prints http://127.0.0.1:<port>/?token=<token> and runs until
// SIGINT or SIGTERM.
//
//   GET  /, /assets/...     the embedded interface files
//   POST /ipc/<command>     body: the argument object; 200 reply JSON,
//                           400 error value JSON, 403 when the request lacks
//                           the token or comes from elsewhere (nothing runs);
//                           what else is refused, and the limits on
//                           connections and time, in serve_http.h
#pragma once

namespace sidelane::host {

// port 0 takes any free port. Returns the process exit code.
[[nodiscard]] int run_serve(int port);

}  // namespace sidelane::host
