/* Identifiers shared by the resource scripts and the C++ code that loads the resources; plain
   C, since windres reads this too. */
#pragma once

/* The application icon group: the executable's own icon (the first group, which Explorer shows),
   the window's and the tray's. */
#define QUILLET_APP_ICON 1
