/*
 * Puts the tray icon on the session bus as an object that panels read and call.
 * start_status_notifier_item creates the item and runs its start-up in a fixed order: export the
 * object, claim a bus name, register that name with the watcher, then watch for a new watcher.
 * From then on GDBus drives it through static callbacks that get the item as their user data:
 * property reads are answered from values stored at construction, and clicks go on to the handler.
 * The destructor withdraws whatever start-up had reached.
 */
#include "linux/tray_sni.hpp"

#include <unistd.h>

#include <cstdint>
#include <vector>

namespace quillet::gtk {

namespace {

constexpr char kItemInterface[] = "org.kde.StatusNotifierItem";
// Registration sends the watcher only the bus name, so hosts look for the object at this customary
// path; another path would leave them without an icon.
constexpr char kItemPath[] = "/StatusNotifierItem";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";

// The item as panels expect it. Only the properties and methods a host may use are listed;
// the item never changes, so it sends none of the New* signals.
constexpr char kItemIntrospection[] = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

std::string gerror_text(const GError* error) { return error != nullptr ? error->message : "unknown error"; }

// The item's image as the protocol carries it: 32-bit ARGB pixels, each in network byte order
// (A, R, G, B), rows packed without padding.
GVariant* pixmaps_of(GdkPixbuf* image) {
  // The result is a floating reference: the caller has to sink it or hand it to something that
  // does. Without an image the array is empty but keeps its type.
  GVariantBuilder pixmaps;
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  if (image != nullptr) {
    // Makes a four-channel copy whatever the source has, so the loop can count on 4 bytes a pixel;
    // an image without alpha comes out fully opaque.
    g_autoptr(GdkPixbuf) rgba = gdk_pixbuf_add_alpha(image, FALSE, 0, 0, 0);
    const int width = gdk_pixbuf_get_width(rgba);
    const int height = gdk_pixbuf_get_height(rgba);
    const int stride = gdk_pixbuf_get_rowstride(rgba);
    const guint8* pixels = gdk_pixbuf_read_pixels(rgba);
    std::vector<guint8> argb;
    argb.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
      // Steps by the row stride, not by width * 4, because a pixbuf may pad its rows. The output
      // has no padding: a 22 x 22 image gives 22 * 22 * 4 = 1936 bytes.
      const guint8* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
      for (int x = 0; x < width; ++x) {
        const guint8* rgba_pixel = row + static_cast<std::ptrdiff_t>(x) * 4;
        // Moves alpha to the front: a pixel stored as R 10, G 20, B 30, A 255 goes out as 255, 10,
        // 20, 30. Writing single bytes gives network order on any machine.
        argb.insert(argb.end(), {rgba_pixel[3], rgba_pixel[0], rgba_pixel[1], rgba_pixel[2]});
      }
    }
    // Copies the bytes, so the vector may go at the end of the block. The builder then takes over
    // the floating array through the @ in its format.
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), sizeof(guint8));
    g_variant_builder_add(&pixmaps, "(ii@ay)", width, height, bytes);
  }
  return g_variant_builder_end(&pixmaps);
}

// The element type has to be given, as an empty array has no child to take it from.
GVariant* no_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

class StatusNotifierItem final : public Tray {
 public:
  // Takes its own reference to the bus, since the caller drops its one. Sinking the floating
  // pixmaps makes them the item's until the destructor. The process id keeps the names of two
  // running programs apart: process 4242 asks for org.kde.StatusNotifierItem-4242-1.
  StatusNotifierItem(GDBusConnection* bus, const TrayIconLook& look, TrayHandler handler)
      : bus_(G_DBUS_CONNECTION(g_object_ref(bus))),
        id_(look.id),
        title_(look.tooltip),
        pixmaps_(g_variant_ref_sink(pixmaps_of(look.image))),
        handler_(std::move(handler)),
        bus_name_("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1") {}

  // GDBus holds the item's address as user data, and the destructor releases counted references,
  // so a copy would release them twice.
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  // An id of 0 marks a step that start() never reached, so this also cleans up after a start that
  // failed halfway. The watch and the object go first, while the connection they belong to is
  // still held.
  ~StatusNotifierItem() override {
    if (watch_id_ != 0) g_bus_unwatch_name(watch_id_);
    if (object_id_ != 0) g_dbus_connection_unregister_object(bus_, object_id_);
    g_variant_unref(pixmaps_);
    // The connection is the item's own: closing it gives up the name, which tells the watcher.
    g_object_unref(bus_);
  }

  // The order matters: a host may read the properties as soon as the watcher announces the item,
  // so the object and the name must be there before registration. The first failure ends the start
  // and is returned; undoing the earlier steps is left to the destructor.
  Status start() {
    if (auto exported = export_object(); !exported) return exported;
    if (auto named = request_name(); !named) return named;
    if (auto registered = register_with_watcher(); !registered) return registered;
    // A panel that restarts comes back with a new watcher, which must learn of the item again.
    watch_id_ = g_bus_watch_name_on_connection(bus_, kStatusNotifierWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                               on_watcher_appeared, nullptr, this, nullptr);
    return {};
  }

 private:
  Status export_object() {
    g_autoptr(GError) error = nullptr;
    g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(kItemIntrospection, &error);
    if (node == nullptr) return fail("cannot describe the tray icon: " + gerror_text(error));
    // No setter is needed, as the introspection lists each property as read-only.
    static const GDBusInterfaceVTable vtable{on_method_call, on_get_property, nullptr, {}};
    // The registration holds its own reference to the interface description, so the parsed node
    // may be freed on return. The item is passed as a bare pointer with no destroy callback, which
    // is why the destructor must unregister the object.
    object_id_ = g_dbus_connection_register_object(bus_, kItemPath, node->interfaces[0], &vtable, this, nullptr, &error);
    if (object_id_ == 0) return fail("cannot export the tray icon on the session bus: " + gerror_text(error));
    return {};
  }

  Status request_name() {
    // Without this flag the bus would put the item in a queue behind the present owner of a taken
    // name. With it the request is refused at once, and any reply other than primary owner is
    // treated as a failure.
    constexpr guint32 kDoNotQueue = 4;
    constexpr guint32 kPrimaryOwner = 1;
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", bus_name_.c_str(), kDoNotQueue), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        kBusCallTimeoutMs, nullptr, &error);
    if (reply == nullptr) return fail("cannot name the tray icon on the session bus: " + gerror_text(error));
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    if (result != kPrimaryOwner) return fail("the session bus name " + bus_name_ + " is taken");
    return {};
  }

  // Waits for the answer, so that start-up can report a refusal. The reply's type is left
  // unchecked, since only success or failure counts.
  Status register_with_watcher() {
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        bus_, kStatusNotifierWatcher, kWatcherPath, kStatusNotifierWatcher, "RegisterStatusNotifierItem",
        g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, kBusCallTimeoutMs, nullptr, &error);
    if (reply == nullptr) {
      return fail("the StatusNotifierWatcher did not take the tray icon: " + gerror_text(error));
    }
    return {};
  }

  // The first call reports the watcher the item has just registered with; only a new owner
  // of the name needs to hear from the item.
  static void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar* owner, gpointer self) {
    auto& item = *static_cast<StatusNotifierItem*>(self);
    // An empty owner means that no report has come yet. If the first one names :1.20, it is only
    // stored; when the panel restarts and :1.85 appears, the item registers again. Nothing clears
    // the owner while the watcher is away, or its return would look like a first report.
    const bool first = item.watcher_owner_.empty();
    item.watcher_owner_ = owner;
    if (first) return;
    // Sent without waiting, unlike the call at start-up, because this runs from the main loop,
    // which must not stall on a panel that is still starting. The reply is ignored.
    g_dbus_connection_call(item.bus_, kStatusNotifierWatcher, kWatcherPath, kStatusNotifierWatcher,
                           "RegisterStatusNotifierItem", g_variant_new("(s)", item.bus_name_.c_str()), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, kBusCallTimeoutMs, nullptr, nullptr, nullptr);
  }

  static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                             GVariant*, GDBusMethodInvocation* invocation, gpointer self) {
    auto& item = *static_cast<StatusNotifierItem*>(self);
    // Answered before the handler runs, so the panel does not wait for the program's reaction.
    // This hands the invocation over, so it must not be used or answered again below. Scroll gets
    // its empty reply here too and has no further effect.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    const std::string_view name(method);
    if (name == "Activate") {
      item.click(platform::MouseButton::left);
    } else if (name == "SecondaryActivate") {
      item.click(platform::MouseButton::middle);
    } else if (name == "ContextMenu") {
      item.click(platform::MouseButton::right);
    }
  }

  // Hosts report whole clicks, so each one is delivered as its button going up.
  void click(platform::MouseButton button) const {
    handler_(platform::TrayEvent{platform::TrayEventKind::click, button, platform::ButtonState::up});
  }

  // GDBus takes over the reference that is returned: a floating value is consumed, any other loses
  // one count. Names are compared in turn, and a property added to the introspection needs a
  // branch here as well.
  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* property, GError** error, gpointer self) {
    const auto& item = *static_cast<const StatusNotifierItem*>(self);
    const std::string_view name(property);
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") return g_variant_new_string(item.id_.c_str());
    if (name == "Title") return g_variant_new_string(item.title_.c_str());
    if (name == "Status") return g_variant_new_string("Active");
    if (name == "WindowId") return g_variant_new_int32(0);
    // The extra reference is the one GDBus releases; without it the first read would use up the
    // item's own and leave later reads with freed pixmaps.
    if (name == "IconPixmap") return g_variant_ref(item.pixmaps_);
    if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return no_pixmaps();
    if (name == "ToolTip") return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), item.title_.c_str(), "");
    if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (name == "IconName" || name == "OverlayIconName" || name == "AttentionIconName" ||
        name == "AttentionMovieName") {
      return g_variant_new_string("");
    }
    // A null result must come with an error set, which GDBus sends to the caller as the reply.
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return nullptr;
  }

  GDBusConnection* bus_;
  std::string id_;
  std::string title_;
  // Owned, converted once at construction and shared by all reads of IconPixmap.
  GVariant* pixmaps_;
  TrayHandler handler_;
  std::string bus_name_;
  // Both ids stay 0 until their step of start() succeeds; the destructor relies on that.
  guint object_id_ = 0;
  guint watch_id_ = 0;
  // The unique bus name of the watcher last seen, empty until the first report.
  std::string watcher_owner_;
};

}  // namespace

Result<std::unique_ptr<Tray>> start_status_notifier_item(GDBusConnection* bus, const TrayIconLook& look,
                                                         TrayHandler handler) {
  // On the heap because the callbacks keep its address, which stays the same when the pointer is
  // handed to the caller. If start() fails, the item is destroyed here, which withdraws what it
  // had already exported.
  auto item = std::make_unique<StatusNotifierItem>(bus, look, std::move(handler));
  if (auto started = item->start(); !started) return fail(started.error());
  return item;
}

}  // namespace quillet::gtk
