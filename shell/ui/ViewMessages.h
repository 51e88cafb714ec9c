#pragma once
// A double click in a stored-mail list of the main window: the main window
// shows the row's message, and this returns once its viewer has closed.
void SendViewMessages();
