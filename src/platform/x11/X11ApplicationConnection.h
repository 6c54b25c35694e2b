#pragma once

#include <xcb/xcb.h>

// The application's own X connection (Qt's xcb platform); nullptr when the
// application does not run on X11 or the connection broke.
xcb_connection_t *X11ApplicationConnection();
