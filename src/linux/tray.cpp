/*
 * Picks how the program shows itself in the notification area. build_tray gathers the id, tooltip
 * and image from the configuration and the window, then opens a bus connection and asks whether a
 * watcher owns its name. If one does, the icon becomes a StatusNotifierItem on that connection;
 * otherwise the XEmbed status icon is started, with a line on the standard error when no XEmbed
 * tray is there yet.
 */
#include "linux/tray.hpp"

#include <iostream>

#include "linux/tray_sni.hpp"
#include "linux/tray_status_icon.hpp"

namespace quillet::gtk {

namespace {

// A connection of the tray's own: the shared one ends the process when the bus goes away, and
// losing the bus must not take the user's text with it.
Result<GDBusConnection*> connect_session_bus() {
  g_autoptr(GError) error = nullptr;
  g_autofree gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (address == nullptr) return fail(error->message);
  // The message bus flag makes GLib send the Hello that a bus expects before any other call.
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (connection == nullptr) return fail(error->message);
  return connection;
}

bool watcher_running(GDBusConnection* bus) {
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", kStatusNotifierWatcher), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, kBusCallTimeoutMs, nullptr,
      nullptr);
  // Stays FALSE when the call fails or times out, so a bus that does not answer counts as one
  // without a watcher.
  gboolean has_owner = FALSE;
  if (reply != nullptr) g_variant_get(reply, "(b)", &has_owner);
  return has_owner != FALSE;
}

}  // namespace

GtkWindow* find_window(std::string_view label) {
  // Frees the list alone; the windows stay GTK's, so the caller gets a borrowed pointer.
  g_autoptr(GList) toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    const char* role = gtk_window_get_role(window);
    if (role != nullptr && label == role) return window;
  }
  return nullptr;
}

Result<std::unique_ptr<Tray>> build_tray(const AppConfig& config, TrayHandler handler) {
  GtkWindow* window = find_window(config.window.label);
  const TrayIconLook look{std::string(config.window.label), std::string(config.product_name),
                          window != nullptr ? gtk_window_get_icon(window) : nullptr};

  std::string why_no_item;
  if (auto bus = connect_session_bus(); !bus) {
    why_no_item = "no session bus: " + bus.error();
  } else {
    g_autoptr(GDBusConnection) connection = *bus;
    // The item takes its own reference to the connection, so this one may go at return. A failed
    // start goes to the caller, without a try at XEmbed.
    if (watcher_running(connection)) return start_status_notifier_item(connection, look, std::move(handler));
    why_no_item = std::string("no ") + kStatusNotifierWatcher + " on the session bus";
  }
  if (!xembed_tray_present()) {
    std::cerr << "Quillet: no notification area (" << why_no_item
              << ", no XEmbed tray): running without a tray icon until an XEmbed tray starts\n";
  }
  return start_status_icon(look, std::move(handler));
}

}  // namespace quillet::gtk
