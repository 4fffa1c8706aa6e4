#include "linux/clipboard_hand_off.hpp"

namespace quillet::gtk {

namespace {

// A manager asks for the text within milliseconds of the request; this leaves room for a busy
// machine. The window is gone by then, so nobody sees the program wait.
constexpr guint kManagerPatienceMs = 2000;

}  // namespace

ClipboardHandOff::~ClipboardHandOff() {
  if (patience_timer_ != 0) g_source_remove(patience_timer_);
  if (holder_ == nullptr) return;
  g_signal_handler_disconnect(holder_, request_handler_);
  g_object_unref(holder_);
}

void ClipboardHandOff::bound_wait() {
  if (holder_ != nullptr) return;
  // GDK knows the owner only when it is a window of this program.
  GdkWindow* owner = gdk_selection_owner_get_for_display(gdk_display_get_default(), GDK_SELECTION_CLIPBOARD);
  gpointer widget = nullptr;
  if (owner != nullptr) gdk_window_get_user_data(owner, &widget);
  if (widget == nullptr) return;
  holder_ = GTK_WIDGET(g_object_ref(widget));
  // The manager takes the text by asking its owner for it: from then on it is no longer hung.
  request_handler_ = g_signal_connect(holder_, "selection-request-event",
                                      G_CALLBACK(+[](GtkWidget*, GdkEventSelection*, gpointer self) -> gboolean {
                                        static_cast<ClipboardHandOff*>(self)->manager_began();
                                        return FALSE;
                                      }),
                                      this);
  patience_timer_ = g_timeout_add(
      kManagerPatienceMs,
      [](gpointer self) -> gboolean {
        auto& hand_off = *static_cast<ClipboardHandOff*>(self);
        hand_off.patience_timer_ = 0;
        hand_off.stop_waiting();
        return G_SOURCE_REMOVE;
      },
      this);
}

void ClipboardHandOff::manager_began() {
  if (patience_timer_ == 0) return;
  g_source_remove(patience_timer_);
  patience_timer_ = 0;
}

// GTK waits for the manager's answer to its request, or for its own ten seconds to pass. The
// answer a manager gives when it refuses (no property) ends the wait as early, and is all GTK
// looks at.
void ClipboardHandOff::stop_waiting() {
  GdkEvent* refusal = gdk_event_new(GDK_SELECTION_NOTIFY);
  refusal->selection.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(holder_)));
  refusal->selection.send_event = TRUE;
  refusal->selection.selection = gdk_atom_intern_static_string("CLIPBOARD_MANAGER");
  refusal->selection.target = gdk_atom_intern_static_string("SAVE_TARGETS");
  refusal->selection.property = GDK_NONE;
  refusal->selection.time = GDK_CURRENT_TIME;
  gdk_event_put(refusal);
  gdk_event_free(refusal);
}

}  // namespace quillet::gtk
