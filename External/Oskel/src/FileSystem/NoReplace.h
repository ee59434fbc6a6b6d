#pragma once

namespace Oskel::FileSystem::Detail
{

// MoveFileNoReplace on encoded paths. tryRename false goes straight to the way by a hard link,
// which file systems without an exclusive rename take.
int MoveNoReplace(const char* from, const char* to, bool tryRename);

} // namespace Oskel::FileSystem::Detail
