#include "linux/tray_status_icon.hpp"

#include <gdk/gdkx.h>

namespace quillet::gtk {

namespace {

platform::MouseButton button_of(guint number) {
  switch (number) {
    case GDK_BUTTON_PRIMARY: return platform::MouseButton::left;
    case GDK_BUTTON_MIDDLE: return platform::MouseButton::middle;
    default: return platform::MouseButton::right;
  }
}

platform::TrayEvent tray_event_of(const GdkEventButton& event) {
  platform::TrayEvent tray_event{platform::TrayEventKind::click, button_of(event.button), platform::ButtonState::down};
  if (event.type == GDK_BUTTON_RELEASE) tray_event.state = platform::ButtonState::up;
  if (event.type == GDK_2BUTTON_PRESS || event.type == GDK_3BUTTON_PRESS) tray_event.kind = platform::TrayEventKind::double_click;
  return tray_event;
}

// GtkStatusIcon is deprecated in GTK 3 but remains the toolkit's only way into an XEmbed
// tray, which is what this fallback is for.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

class StatusIcon final : public Tray {
 public:
  StatusIcon(const TrayIconLook& look, TrayHandler handler)
      : icon_(look.image != nullptr ? gtk_status_icon_new_from_pixbuf(look.image) : gtk_status_icon_new()),
        handler_(std::move(handler)) {
    // No title: it would become the X name of the icon's window, the main window's name.
    gtk_status_icon_set_name(icon_, look.id.c_str());
    gtk_status_icon_set_tooltip_text(icon_, look.tooltip.c_str());
    g_signal_connect(icon_, "button-press-event", G_CALLBACK(on_button), this);
    g_signal_connect(icon_, "button-release-event", G_CALLBACK(on_button), this);
    g_signal_connect(icon_, "activate", G_CALLBACK(on_activate), this);
    gtk_status_icon_set_visible(icon_, TRUE);
  }

  StatusIcon(const StatusIcon&) = delete;
  StatusIcon& operator=(const StatusIcon&) = delete;

  ~StatusIcon() override {
    g_signal_handlers_disconnect_by_data(icon_, this);
    gtk_status_icon_set_visible(icon_, FALSE);
    g_object_unref(icon_);
  }

 private:
  // Handled here, so GtkStatusIcon raises neither its activate nor its popup-menu signal for
  // a click.
  static gboolean on_button(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
    static_cast<StatusIcon*>(self)->handler_(tray_event_of(*event));
    return TRUE;
  }

  // Enter or Space on the icon, where the tray lets the keyboard reach it: what a left click is.
  static void on_activate(GtkStatusIcon*, gpointer self) {
    static_cast<StatusIcon*>(self)->handler_(
        platform::TrayEvent{platform::TrayEventKind::click, platform::MouseButton::left, platform::ButtonState::up});
  }

  GtkStatusIcon* icon_;
  TrayHandler handler_;
};

G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace

bool xembed_tray_present() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return false;
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(xdisplay));
  return XGetSelectionOwner(xdisplay, XInternAtom(xdisplay, selection.c_str(), False)) != None;
}

std::unique_ptr<Tray> start_status_icon(const TrayIconLook& look, TrayHandler handler) {
  return std::make_unique<StatusIcon>(look, std::move(handler));
}

}  // namespace quillet::gtk
