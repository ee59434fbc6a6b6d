#include "JackRegistry.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace Kettro::Test
{

namespace
{

// The registry's layout as libjack 1.9 writes it: a header of six fields, then eight server rows
// of a process id and a name of up to 256 characters (padded to 264 bytes).
constexpr uint32_t kMagic = 0x4a41434b;
constexpr size_t kServers = 8;
constexpr size_t kNameSize = 257;
constexpr size_t kRowSize = 264;
constexpr size_t kRowsOffset = 24;
constexpr size_t kHeaderSize = kRowsOffset + kServers * kRowSize;
// The System V semaphore with which libjack locks the registry.
constexpr key_t kLockKey = 0x282929;

// The registry mapped into this process; not valid when it is missing or of another layout.
class CMapping
{
public:
    CMapping(const std::string& shmName, bool bWrite)
    {
        const int fd = ::shm_open(shmName.c_str(), bWrite ? O_RDWR : O_RDONLY, 0);
        if (fd < 0)
            return;
        struct stat st
        {
        };
        if (::fstat(fd, &st) == 0 && static_cast<size_t>(st.st_size) >= kHeaderSize)
        {
            void* p = ::mmap(nullptr, kHeaderSize, bWrite ? PROT_READ | PROT_WRITE : PROT_READ,
                             MAP_SHARED, fd, 0);
            if (p != MAP_FAILED)
                m_pData = static_cast<unsigned char*>(p);
        }
        ::close(fd);
        if (m_pData != nullptr && !KnownLayout())
        {
            ::munmap(m_pData, kHeaderSize);
            m_pData = nullptr;
        }
    }
    ~CMapping()
    {
        if (m_pData != nullptr)
            ::munmap(m_pData, kHeaderSize);
    }
    CMapping(const CMapping&) = delete;
    CMapping& operator=(const CMapping&) = delete;

    bool IsValid() const { return m_pData != nullptr; }
    unsigned char* Row(size_t i) const { return m_pData + kRowsOffset + i * kRowSize; }

    static pid_t Pid(const unsigned char* row)
    {
        int32_t pid = 0;
        std::memcpy(&pid, row, sizeof pid);
        return static_cast<pid_t>(pid);
    }
    static std::string Name(const unsigned char* row)
    {
        const char* name = reinterpret_cast<const char*>(row + sizeof(int32_t));
        return std::string(name, ::strnlen(name, kNameSize));
    }

private:
    bool KnownLayout() const
    {
        // The header: magic, protocol, shared memory type, registry size, header size, row size
        // of the segment table that follows the servers.
        uint32_t magic = 0;
        int32_t headerSize = 0;
        std::memcpy(&magic, m_pData, sizeof magic);
        std::memcpy(&headerSize, m_pData + 16, sizeof headerSize);
        return magic == kMagic && headerSize == static_cast<int32_t>(kHeaderSize);
    }

    unsigned char* m_pData = nullptr;
};

// libjack's registry lock, held while the object lives (released by the kernel should this
// process die holding it). Without the semaphore no JACK process has the registry open.
class CRegistryLock
{
public:
    CRegistryLock()
    {
        m_nId = ::semget(kLockKey, 1, 0);
        if (m_nId < 0)
            m_bHeld = errno == ENOENT;
        else
            m_bHeld = Add(-1);
    }
    ~CRegistryLock()
    {
        if (m_nId >= 0 && m_bHeld)
            Add(1);
    }
    CRegistryLock(const CRegistryLock&) = delete;
    CRegistryLock& operator=(const CRegistryLock&) = delete;

    // True when this process may write the registry: it holds the lock, or no lock exists yet.
    bool IsHeld() const { return m_bHeld; }

private:
    bool Add(short value) const
    {
        sembuf op{};
        op.sem_num = 0;
        op.sem_op = value;
        op.sem_flg = SEM_UNDO;
        while (::semop(m_nId, &op, 1) != 0)
        {
            if (errno != EINTR)
                return false;
        }
        return true;
    }

    int m_nId = -1;
    bool m_bHeld = false;
};

bool ProcessGone(pid_t pid)
{
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

} // namespace

CJackRegistry::CJackRegistry(std::string shmName) : m_strShmName(std::move(shmName)) {}

std::vector<CJackRegistry::SServer> CJackRegistry::List() const
{
    std::vector<SServer> servers;
    const CMapping registry(m_strShmName, false);
    if (!registry.IsValid())
        return servers;
    for (size_t i = 0; i < kServers; ++i)
    {
        const unsigned char* row = registry.Row(i);
        if (const pid_t pid = CMapping::Pid(row); pid != 0)
            servers.push_back({pid, CMapping::Name(row)});
    }
    return servers;
}

int CJackRegistry::ReapDead() const
{
    const CMapping registry(m_strShmName, true);
    if (!registry.IsValid())
        return 0;
    const CRegistryLock lock;
    if (!lock.IsHeld())
        return 0;
    int nReaped = 0;
    for (size_t i = 0; i < kServers; ++i)
    {
        unsigned char* row = registry.Row(i);
        const pid_t pid = CMapping::Pid(row);
        if (pid > 0 && ProcessGone(pid))
        {
            std::memset(row, 0, kRowSize);
            ++nReaped;
        }
    }
    return nReaped;
}

} // namespace Kettro::Test
