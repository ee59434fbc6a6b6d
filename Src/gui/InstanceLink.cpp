// The hand-over between two starts over the toolkit's IPC on a UNIX socket.
#include "InstanceLink.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/ipc.h>
#include <wx/socket.h>
#include <wx/utils.h>

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The topic names the request format; a start of another format is not understood.
const char* const kTopic = "kettro-manager-handover-1";
const char* const kRaise = "raise";
const char* const kOpenPrefix = "open\t";
const char* const kSocketFolder = "kettro-manager";
const int kConnectAttempts = 5;
const unsigned long kConnectPauseMs = 100;

// FNV-1a: the same home gives the same socket name in every build.
uint64_t Fnv1a(const std::string& text)
{
    uint64_t hash = 14695981039346656037ULL;
    for (const unsigned char c : text)
    {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    return hash;
}

// The folder exists (created here if it did not) as a real directory of this user that
// nobody else may enter.
bool IsPrivateFolder(const std::string& folder)
{
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info = {};
    return lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
           (info.st_mode & 077) == 0;
}

// A connection that the caller owns: it never deletes itself when the peer goes away.
class COwnedConnection : public wxConnection
{
public:
    bool OnDisconnect() override { return true; }
};

class CClient : public wxClient
{
public:
    wxConnectionBase* OnMakeConnection() override { return new COwnedConnection; }
};
} // namespace

// One request of a later start. The toolkit owns it and deletes it when the peer disconnects.
class CHandOverConnection : public wxConnection
{
public:
    explicit CHandOverConnection(CInstanceLink::Handler handler) : m_handler(std::move(handler)) {}

    bool OnExecute(const wxString& /*topic*/, const void* data, size_t size,
                   wxIPCFormat format) override
    {
        if (!IsPeerThisUser())
            return false;
        const wxString request = GetTextFromData(data, size, format);
        wxString file;
        const bool open = request.StartsWith(kOpenPrefix, &file);
        if (!open && request != kRaise)
            return false;
        // Answered first: the later start ends without waiting for what the window does.
        wxTheApp->CallAfter([handler = m_handler, file] { handler(file); });
        return true;
    }

private:
    // The folder already keeps other users out; the peer's credentials are checked as well.
    bool IsPeerThisUser() const
    {
        if (m_sock == nullptr)
            return false;
        struct ucred peer = {};
        socklen_t length = sizeof(peer);
        return getsockopt(m_sock->GetSocket(), SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
               peer.uid == getuid();
    }

    CInstanceLink::Handler m_handler;
};

class CHandOverServer : public wxServer
{
public:
    explicit CHandOverServer(CInstanceLink::Handler handler) : m_handler(std::move(handler)) {}

    wxConnectionBase* OnAcceptConnection(const wxString& topic) override
    {
        if (topic != kTopic)
            return nullptr;
        return new CHandOverConnection(m_handler);
    }

private:
    CInstanceLink::Handler m_handler;
};

wxString CInstanceLink::GetSocketPath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string folder = runtime != nullptr && *runtime == '/'
                                   ? std::string(runtime) + "/" + kSocketFolder
                                   : "/tmp/" + std::string(kSocketFolder) + "-" +
                                         std::to_string(static_cast<unsigned long>(getuid()));
    if (!IsPrivateFolder(folder))
        return {};
    char name[32];
    std::snprintf(name, sizeof(name), "/instance-%016" PRIx64,
                  Fnv1a(std::string(wxGetHomeDir().utf8_str())));
    return wxString::FromUTF8(folder + name);
}

CInstanceLink::CInstanceLink() = default;

CInstanceLink::~CInstanceLink() = default;

bool CInstanceLink::Serve(const wxString& socketPath, Handler handler)
{
    if (socketPath.empty())
        return false;
    auto server = std::make_unique<CHandOverServer>(std::move(handler));
    if (!server->Create(socketPath))
        return false;
    m_pServer = std::move(server);
    return true;
}

bool CInstanceLink::HandOver(const wxString& socketPath, const wxString& file)
{
    if (socketPath.empty())
        return false;
    // The running instance takes its lock a moment before it serves: a start in between is
    // given that moment.
    CClient client;
    std::unique_ptr<wxConnectionBase> connection;
    for (int attempt = 0; attempt < kConnectAttempts && !connection; ++attempt)
    {
        if (attempt > 0)
            wxMilliSleep(kConnectPauseMs);
        connection.reset(client.MakeConnection("localhost", socketPath, kTopic));
    }
    if (!connection)
        return false;
    wxString request = kRaise;
    if (!file.empty())
    {
        wxFileName path(file);
        path.MakeAbsolute();
        request = kOpenPrefix + path.GetFullPath();
    }
    const bool sent = connection->Execute(request);
    connection->Disconnect();
    return sent;
}
