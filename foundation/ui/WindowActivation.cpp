#include "foundation/ui/WindowActivation.h"

#include <gtk/gtk.h>
#include <wx/toplevel.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace vellamora {

void ActivateWindow(wxTopLevelWindow& window) {
  auto* widget = static_cast<GtkWidget*>(window.GetHandle());
  if (!widget || !GTK_IS_WINDOW(widget)) {
    window.Raise();
    return;
  }
  guint32 time = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
  // The server's time is read through a property change the window must be told of.
  if (GdkWindow* shown = gtk_widget_get_window(widget); shown && GDK_IS_X11_WINDOW(shown)) {
    gdk_window_set_events(shown, static_cast<GdkEventMask>(gdk_window_get_events(shown) | GDK_PROPERTY_CHANGE_MASK));
    time = gdk_x11_get_server_time(shown);
  }
#endif
  gtk_window_present_with_time(GTK_WINDOW(widget), time);
}

}  // namespace vellamora
