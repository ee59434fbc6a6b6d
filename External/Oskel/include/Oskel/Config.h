// The program's configuration store, shared by every front end: the toolkit's default store
// under vendor "Velmar" and the application's name, in the XDG layout on Linux
// ($XDG_CONFIG_HOME/<name>.conf).
#pragma once

#include <wx/string.h>

class wxAppConsole;
class wxConfigBase;

namespace Oskel
{

// The vendor name every store of this program is opened under.
extern const char* const s_kVendor;

// Sets the application object's vendor and name, then opens the global store (creating its
// folder when missing) unless one is installed already, which is then kept. The store
// belongs to the toolkit (wxConfigBase::Set(nullptr) detaches it).
wxConfigBase* OpenConfigStore(wxAppConsole& app, const wxString& appName);

} // namespace Oskel
