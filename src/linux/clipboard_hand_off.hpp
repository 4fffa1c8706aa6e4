#pragma once

#include <gtk/gtk.h>

namespace quillet::gtk {

// What the page copied stays on the clipboard after the program has ended only if the
// desktop's clipboard manager takes it. The engine marks the text it puts on the clipboard as
// one to keep, and as the event loop ends GTK asks the manager (the owner of CLIPBOARD_MANAGER)
// to take it (SAVE_TARGETS) and waits for its answer, up to ten seconds. A manager that has not
// begun to take the text after a while has hung: the program then ends without it, rather than
// lingering for those ten seconds (a session's end would wait for it too). One that has begun
// gets GTK's whole wait: taking a few megabytes lasts seconds.
class ClipboardHandOff {
 public:
  ClipboardHandOff() = default;
  ClipboardHandOff(const ClipboardHandOff&) = delete;
  ClipboardHandOff& operator=(const ClipboardHandOff&) = delete;
  ~ClipboardHandOff();

  // To be called as the event loop is about to end; does nothing when another program owns the
  // clipboard (GTK then hands nothing over).
  void bound_wait();

 private:
  void manager_began();
  void stop_waiting();

  // GTK's own widget that holds the program's clipboard.
  GtkWidget* holder_ = nullptr;
  gulong request_handler_ = 0;
  guint patience_timer_ = 0;
};

}  // namespace quillet::gtk
