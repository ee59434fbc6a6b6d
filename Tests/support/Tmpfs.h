// A small private file system for tests of full and read-only disks.
#pragma once

#include <cstddef>
#include <string>

namespace Kettro::Test
{

// Mounts a tmpfs of the given size on a fresh folder of its own below $TMPDIR (or /tmp), and
// unmounts it and removes the folder when the object goes. Mounting needs root (or the right
// to mount); without it, or when the mount fails, IsMounted() is false and Why() says why, in
// words fit for GTEST_SKIP. The file system's root is writable by everyone, as /tmp is.
// Where it may, the first CTmpfs moves the process into a mount namespace of its own, so that
// no mount outlives a test that crashes: the mount is then seen by the thread that made it
// (the main thread, normally) and by the threads and processes started after it, not by
// threads already running nor by the rest of the machine.
class CTmpfs
{
public:
    explicit CTmpfs(std::size_t sizeBytes);
    ~CTmpfs();
    CTmpfs(const CTmpfs&) = delete;
    CTmpfs& operator=(const CTmpfs&) = delete;

    bool IsMounted() const { return m_bMounted; }
    const std::string& Why() const { return m_strWhy; }
    const std::string& Path() const { return m_strPath; }
    // A path below the mount point (nothing is created).
    std::string Sub(const std::string& name) const { return m_strPath + "/" + name; }

    // Makes the mounted file system read-only; false (with Why() set) when it cannot.
    bool RemountReadOnly();
    // Fills the file system with one file of zeros at path, then cuts that file back so that
    // leaveFree bytes (rounded to whole blocks) stay free; false (with Why() set) when the file
    // system never filled up.
    bool Fill(const std::string& path, std::size_t leaveFree);

private:
    std::string m_strPath;
    std::string m_strWhy;
    std::string m_strOptions;
    bool m_bMounted = false;
};

} // namespace Kettro::Test
