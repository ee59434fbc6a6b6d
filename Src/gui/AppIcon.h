// The program's own icon, for every window it opens.
#pragma once

#include <wx/iconbndl.h>

// The embedded picture at the sizes desktops ask for (16 to 256 pixels); empty when the UI
// resource is not loaded.
wxIconBundle MakeAppIcons();
