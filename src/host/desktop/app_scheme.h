// The `sidelane` URI scheme the page comes from, in process, with no socket:
//
//   GET  sidelane://localhost/...             the embedded interface files
//   POST sidelane://localhost/ipc/<command>   body: the argument object;
//                                             200 reply JSON, 400 error value JSON
#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

#include "host/desktop/ipc_router.h"

namespace sidelane::host::desktop {

inline constexpr const char* APP_SCHEME = "sidelane";
inline constexpr const char* APP_HOME_URI = "sidelane://localhost/";
// Every page and request of the program starts with this.
inline constexpr std::string_view APP_ORIGIN_PREFIX = "sidelane://localhost/";

// router must outlive the context.
void register_app_scheme(WebKitWebContext* context, const IpcRouter& router);

}  // namespace sidelane::host::desktop
