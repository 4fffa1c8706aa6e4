#pragma once

#include <gio/gio.h>

#include "linux/tray.hpp"

namespace quillet::gtk {

// The StatusNotifierWatcher's name on the session bus; a panel that shows such items owns it.
inline constexpr char kStatusNotifierWatcher[] = "org.kde.StatusNotifierWatcher";
// How long start-up waits for the bus or the watcher before it gives up on them.
inline constexpr int kBusCallTimeoutMs = 5000;

// Exports a StatusNotifierItem on `bus` and registers it with the watcher, which must be
// running. Its Activate is a left click; ContextMenu and SecondaryActivate are a right and a
// middle click, which the program ignores. Fails when the item cannot be exported or the
// watcher refuses it.
Result<std::unique_ptr<Tray>> start_status_notifier_item(GDBusConnection* bus, const TrayIconLook& look,
                                                         TrayHandler handler);

}  // namespace quillet::gtk
