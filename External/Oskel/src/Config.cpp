// The configuration store of every front end.
#include "Oskel/Config.h"

#include <wx/app.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

#include <memory>

namespace Oskel
{

const char* const s_kVendor = "Velmar";

wxConfigBase* OpenConfigStore(wxAppConsole& app, const wxString& appName)
{
    app.SetVendorName(s_kVendor);
    app.SetAppName(appName);

    wxConfigBase* config = wxConfigBase::Get(false);
    if (config != nullptr)
        return config;
#if defined(__UNIX__) && !defined(__APPLE__)
    // The toolkit's default store in its XDG layout: $XDG_CONFIG_HOME/<name>.conf, usually
    // ~/.config/<name>.conf. The store does not create a missing folder, and without it
    // nothing could be written.
    wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
    const wxFileName file(wxFileConfig::GetLocalFileName(appName));
    if (!wxFileName::DirExists(file.GetPath()))
        wxFileName::Mkdir(file.GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
#endif
    // Made here rather than on demand: the toolkit stops creating stores on demand once an
    // application has exited, and a second application in the same process (tests) would
    // find none.
    auto store = std::make_unique<wxConfig>(appName, s_kVendor);
    wxConfigBase::Set(store.get());
    return store.release(); // owned by the toolkit's global store from here on
}

} // namespace Oskel
