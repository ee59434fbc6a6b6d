// The link between a start of the program and the instance already running for the same user
// and home: the running instance serves an endpoint that only its user can reach (a UNIX socket
// in a private folder), and a later start hands its request over instead of opening a second
// window.
#pragma once

#include <wx/string.h>

#include <functional>
#include <memory>

class CHandOverServer;

class CInstanceLink
{
public:
    // Called on the GUI thread, after the request's connection has been answered: file is the
    // absolute path of the bank file given to the later start, or "" when it gave none.
    using Handler = std::function<void(const wxString& file)>;

    // The endpoint of the instance of this user and home (Oskel::Platform::HandOverEndpoint):
    // on Linux a socket in $XDG_RUNTIME_DIR/kettro-manager, or in /tmp/kettro-manager-<uid>
    // without one, the folder created with mode 0700. "" when that folder is not a directory of
    // this user that only this user can enter (nothing is then served or handed over).
    static wxString GetSocketPath();

    CInstanceLink();
    ~CInstanceLink(); // stops serving; the socket file is removed
    CInstanceLink(const CInstanceLink&) = delete;
    CInstanceLink& operator=(const CInstanceLink&) = delete;

    // The running instance: serves socketPath (an old socket file of that name is replaced).
    // Requests whose peer is another user are refused. False when the socket cannot be served.
    bool Serve(const wxString& socketPath, Handler handler);

    // A later start: hands the request (raise the window; open file when not empty) to the
    // instance serving socketPath. False when no instance answers there.
    static bool HandOver(const wxString& socketPath, const wxString& file);

private:
    std::unique_ptr<CHandOverServer> m_pServer;
};
