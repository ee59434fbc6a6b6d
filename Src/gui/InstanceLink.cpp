// The hand-over between two starts over the toolkit's IPC; where it meets and who may talk
// to it is the platform layer's business.
#include "InstanceLink.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/ipc.h>
#include <wx/socket.h>
#include <wx/utils.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>

#include <Oskel/Platform/HandOver.h>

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
#if wxUSE_DDE_FOR_IPC
    // DDE (the toolkit's IPC on Windows) talks only within the desktop session, which is this
    // user's: there is no peer of another user to refuse.
    bool IsPeerThisUser() const
    {
        return true;
    }
#else
    // The folder already keeps other users out; the peer's credentials are checked as well.
    bool IsPeerThisUser() const
    {
        return m_sock != nullptr &&
               Oskel::Platform::IsPeerThisUser(static_cast<std::intptr_t>(m_sock->GetSocket()));
    }
#endif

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
    char name[32];
    std::snprintf(name, sizeof(name), "instance-%016" PRIx64,
                  Fnv1a(std::string(wxGetHomeDir().utf8_str())));
    return wxString::FromUTF8(Oskel::Platform::HandOverEndpoint(kSocketFolder, name));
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
