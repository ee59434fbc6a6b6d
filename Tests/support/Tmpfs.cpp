#include "Tmpfs.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Kettro::Test
{

namespace
{

// Moves the calling thread (and every thread and process it starts later) into a mount
// namespace of its own, once per process, so that a test that dies never leaves a mount
// behind. Where the system does not allow it, mounts go to the shared namespace and only the
// destructor removes them.
void UsePrivateMounts()
{
    static const bool s_done = []
    {
        if (::unshare(CLONE_NEWNS) != 0)
            return false;
        // Mounts made here must not reach the namespace left behind.
        return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    (void)s_done;
}

} // namespace

CTmpfs::CTmpfs(std::size_t sizeBytes)
{
    std::string pattern = (fs::temp_directory_path() / "kettro-tmpfs-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed for " + pattern);
    m_strPath = pattern;
    m_strOptions = "size=" + std::to_string(sizeBytes) + ",mode=1777";
    if (::geteuid() != 0)
    {
        m_strWhy = "mounting a tmpfs needs root";
        return;
    }
    UsePrivateMounts();
    if (::mount("tmpfs", m_strPath.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, m_strOptions.c_str()) !=
        0)
    {
        m_strWhy = "cannot mount a tmpfs on " + m_strPath + ": " + std::strerror(errno);
        return;
    }
    m_bMounted = true;
}

CTmpfs::~CTmpfs()
{
    // A file a failed test left open keeps the file system busy: detach it all the same.
    if (m_bMounted && ::umount2(m_strPath.c_str(), 0) != 0)
        ::umount2(m_strPath.c_str(), MNT_DETACH);
    ::rmdir(m_strPath.c_str());
}

bool CTmpfs::RemountReadOnly()
{
    if (!m_bMounted)
        return false;
    if (::mount("tmpfs", m_strPath.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                m_strOptions.c_str()) != 0)
    {
        m_strWhy = "cannot remount " + m_strPath + " read-only: " + std::strerror(errno);
        return false;
    }
    return true;
}

bool CTmpfs::Fill(const std::string& path, std::size_t leaveFree)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        m_strWhy = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    // Full to the last byte first, then cut back: the free space is then known to the block.
    const std::vector<char> zeros(4096, 0);
    off_t size = 0;
    int error = 0;
    while (true)
    {
        const ssize_t written = ::write(fd, zeros.data(), zeros.size());
        if (written < 0)
        {
            error = errno;
            break;
        }
        size += written;
    }
    bool ok = error == ENOSPC;
    if (!ok)
        m_strWhy = "filling " + path + " stopped: " + std::strerror(error);
    const off_t keep =
        size > static_cast<off_t>(leaveFree) ? size - static_cast<off_t>(leaveFree) : 0;
    if (ok && ::ftruncate(fd, keep) != 0)
    {
        m_strWhy = "cannot cut " + path + " back: " + std::strerror(errno);
        ok = false;
    }
    ::close(fd);
    return ok;
}

} // namespace Kettro::Test
