#include "Oskel/Platform/Folders.h"

#include "Win32.h"

// After windows.h, which it needs.
#include <shlobj.h>

namespace Oskel::Platform
{

// The roaming application data, where the toolkit's standard paths put a program's data.
Path UserDataFolder(const std::string& /*unixName*/, const std::string& appName)
{
    wchar_t folder[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)))
        return {};
    return Path(folder) / Win32::Wide(appName);
}

} // namespace Oskel::Platform
