#include "Oskel/Platform/Files.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Detail.h"

namespace Oskel::Platform
{

namespace
{

// Makes a rename in the folder last through a power cut. Some file systems cannot sync a
// folder; the file itself is on the disk already, so that is no failure.
void SyncFolder(const Path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

Path FolderOf(const Path& file)
{
    return file.has_parent_path() ? file.parent_path() : Path(".");
}

} // namespace

std::FILE* OpenFile(const Path& path, const char* mode)
{
    return std::fopen(path.c_str(), mode);
}

bool CanOpenReadWrite(const Path& device)
{
    const int fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

int MoveNoReplace(const Path& from, const Path& to, bool tryRename)
{
    if (tryRename)
    {
        const int error = Detail::RenameExclusive(from.c_str(), to.c_str());
        if (error != EINVAL && error != ENOSYS && error != ENOTSUP)
            return error;
    }
    // A hard link never takes a name that is in use either.
    if (::link(from.c_str(), to.c_str()) == 0)
    {
        // Failing to remove the old name leaves a second name of the same file, never a loss.
        ::unlink(from.c_str());
        return 0;
    }
    if (errno != EPERM && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    // Neither exclusive way: a file created between the check and the rename is replaced.
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

SFolderCheck CheckFolder(const Path& folder)
{
    SFolderCheck check;
    struct stat st;
    if (folder.empty() || ::stat(folder.c_str(), &st) != 0)
    {
        check.eStep = SFolderCheck::eNotThere;
        check.nError = folder.empty() ? ENOENT : errno;
        return check;
    }
    if (!S_ISDIR(st.st_mode))
    {
        check.eStep = SFolderCheck::eNotAFolder;
        check.nError = ENOTDIR;
        return check;
    }
    std::string probe = (folder / ".write-test.XXXXXX").native();
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
    {
        check.eStep = SFolderCheck::eNotWritable;
        check.nError = errno;
        return check;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return check;
}

CReplacement::CReplacement(const Path& target) : m_target(target)
{
    std::string pattern =
        (FolderOf(target) / ("." + target.filename().native() + ".XXXXXX")).native();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
    {
        m_nError = errno;
        return;
    }
    m_handle = fd;
    m_newPath = pattern;
    // The mode of the file it replaces, else the usual mode of new files.
    struct stat st;
    mode_t mode = 0;
    if (::stat(target.c_str(), &st) == 0)
        mode = st.st_mode & 0777;
    else
    {
        mode = ::umask(0);
        ::umask(mode);
        mode = 0666 & ~mode;
    }
    // Told by Write: the file itself was made.
    if (::fchmod(fd, mode) != 0)
        m_nWriteError = errno;
}

CReplacement::~CReplacement()
{
    if (m_handle >= 0)
        ::close(static_cast<int>(m_handle));
    if (!m_newPath.empty() && !m_bPlaced)
        ::unlink(m_newPath.c_str());
}

int CReplacement::Write(const void* data, std::size_t size)
{
    if (m_nError != 0)
        return m_nError;
    if (m_handle < 0)
        return EBADF;
    const int fd = static_cast<int>(m_handle);
    const char* bytes = static_cast<const char*>(data);
    int error = m_nWriteError;
    std::size_t written = 0;
    while (error == 0 && written < size)
    {
        const ssize_t count = ::write(fd, bytes + written, size - written);
        if (count < 0)
        {
            if (errno != EINTR)
                error = errno;
        }
        else if (count == 0)
            error = EIO;
        else
            written += static_cast<std::size_t>(count);
    }
    // On the disk before it may replace anything.
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    // Closed once, never again, whatever close says.
    m_handle = -1;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    m_nError = error;
    return error;
}

int CReplacement::Commit(bool replace)
{
    if (m_nError != 0)
        return m_nError;
    if (m_handle >= 0)
        return EBADF; // not written yet
    int error = 0;
    if (replace)
        error = ::rename(m_newPath.c_str(), m_target.c_str()) == 0 ? 0 : errno;
    else
        error = MoveNoReplace(m_newPath, m_target);
    if (error != 0)
        return error;
    m_bPlaced = true;
    SyncFolder(FolderOf(m_target));
    return 0;
}

} // namespace Oskel::Platform
