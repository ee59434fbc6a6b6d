// Private folders for the program's own work, and the user's data folder.
#pragma once

#include <filesystem>
#include <string>

namespace Oskel::Platform
{

using Path = std::filesystem::path;

// Creates folder if it is missing (mode 0700), then checks it as IsPrivateFolder does.
bool MakePrivateFolder(const Path& folder);
// True when folder is a real folder (not a link) of this user that nobody else can enter. A
// folder of this user that others may enter is closed first. On Windows: a real folder (no
// link or junction) inside the user's own profile folders, which other users cannot enter.
bool IsPrivateFolder(const Path& folder);
// A new folder of a name nobody else has, prefix followed by random characters, in parent,
// closed to others: nothing another user planted can be taken for it. Empty when it could not
// be made.
Path MakeUniqueFolder(const Path& parent, const std::string& prefix);
// Removes what is at path without ever following a link: a link or a file goes itself, a
// folder with its content (links inside are removed as links). True when nothing is left.
bool RemoveNoFollow(const Path& path);

// This process's id.
long ProcessId();
// False only when no process of id pid runs any more; one that runs, or one that cannot be
// judged (another user's), counts as running.
bool IsProcessRunning(long pid);
// A short name of the user this process runs as, for the names of private folders: the
// numeric user id on POSIX systems, the login name on Windows.
std::string UserTag();

// The user's folder of the program's data, not created: $XDG_DATA_HOME/<unixName> (with
// ~/.local/share when it is unset or not absolute) on Linux, ~/Library/Application Support/
// <appName> on macOS, %APPDATA%\<appName> on Windows (the places the toolkit's standard paths
// give on each). Empty when there is no home folder.
Path UserDataFolder(const std::string& unixName, const std::string& appName);

} // namespace Oskel::Platform
