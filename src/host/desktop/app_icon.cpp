/*
 * Finds the interface's icon among the embedded files and either decodes it into a pixbuf or
 * writes it out as an SVG file. Both take the first embedded file whose base name starts with
 * "icon" and ends with ".svg".
 */
#include "host/desktop/app_icon.h"

#include <fstream>
#include <optional>
#include <string>

#include "host/assets.h"

namespace sidelane::host::desktop {
namespace {

// The bundler adds a content hash: "assets/icon-1a2b.svg".
std::optional<EmbeddedAsset> icon_asset() {
  for (const EmbeddedAsset& asset : embedded_assets()) {
    // A string of its own: a view into filename()'s temporary would dangle.
    const std::string name = std::filesystem::path(asset.path).filename().string();
    if (name.starts_with("icon") && name.ends_with(".svg")) return asset;
  }
  return std::nullopt;
}

}  // namespace

GdkPixbuf* app_icon_pixbuf() {
  const auto asset = icon_asset();
  if (!asset) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GdkPixbuf* pixbuf = nullptr;
  // The pixbuf is taken only after the loader has closed successfully. The loader owns it, so the
  // extra reference is the one the caller later releases. After a failed write the loader is still
  // closed before it is released.
  if (gdk_pixbuf_loader_write(loader, asset->bytes.data(), asset->bytes.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    if ((pixbuf = gdk_pixbuf_loader_get_pixbuf(loader))) g_object_ref(pixbuf);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return pixbuf;
}

bool write_app_icon(const std::filesystem::path& folder) {
  const auto asset = icon_asset();
  if (!asset) return false;
  // An existing file of that name is truncated and replaced. Success is judged only by the
  // stream's state after the write.
  std::ofstream out(folder / (std::string(APP_ICON_NAME) + ".svg"), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(asset->bytes.data()), static_cast<std::streamsize>(asset->bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace sidelane::host::desktop
