// Main window: creation from the resource, IProgress, About, Cancel, paint and close.
#include "FrmMain.h"

#include "App.h"
#include "DropTarget.h"
#include "Engine.h"
#include "MIDIHandler.h"
#include "Product.h"
#include "Manager.h"
#include "MenuHandler.h"
#include "QuitRequest.h"
#include "Texts.h"
#include "UniqueDir.h"
#include "ToolBarHandler.h"

#include "Oskel/Application.h"
#include "Oskel/FileSystem/FileSystem.h"

#include <wx/button.h>
#include <wx/config.h>
#include <wx/dialog.h>
#include <wx/dcclient.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <utility>

namespace
{
const char* const kAppName = "Kettro Manager";
const char* const kNotice = "Bank librarian for the Kettro drum module.\n"
                            "Copyright \u00a9 Velmar. All rights reserved.";

const char* const kConnected = "Connected";
const char* const kDisconnected = "Disconnected";

// The backdrop, and so the client area, measures 510 × 290.
const wxSize kBackdropSize(510, 290);
const char* const kBackdropResource = "ID_BITMAP_BACKDROP";

const int kConnectedTextShrink = 12; // pixels
const int kConnectedTextPoints = 11;
// The connection's label stands in a box of the backdrop: from the label's left edge to the
// box's border there are this many pixels. Where the system's font is wider (Windows), the
// label takes a smaller size, down to the last one here, rather than run over the border.
const int kConnectedTextRoom = 100; // pixels
const int kConnectedTextMinPoints = 8;
const int kStatusLift = 2; // pixels

const char* const kPerfBankExt = "kxr_kitbank";
const char* const kPatchBankExt = "kxr_drumbank";

// The buttons that take dropped files besides the frame and its status controls; a file
// dropped on a Send button goes to the Send dialog, anywhere else it is shown first.
const char* const kDropButtons[] = {"ID_TOOL_PERF_BANK_UPLOAD", "ID_TOOL_PATCH_BANK_UPLOAD",
                                    "ID_TOOL_MIDI_PORTS", "ID_TOOL_MIDI_TEST"};
const char* const kSendDropButtons[] = {"ID_TOOL_PERF_BANK_DOWNLOAD",
                                        "ID_TOOL_PATCH_BANK_DOWNLOAD"};

// The part of the file name after its last dot; "" when there is none.
wxString ExtensionOf(const wxString& path)
{
    const wxString name = wxFileName(path).GetFullName();
    const int dot = name.Find('.', true);
    return dot == wxNOT_FOUND ? wxString() : name.Mid(static_cast<size_t>(dot) + 1);
}
} // namespace

wxIMPLEMENT_CLASS(CFrmMain, wxFrame);

// clang-format off
wxBEGIN_EVENT_TABLE(CFrmMain, wxFrame)
    EVT_MENU(XRCID("ID_MENUITEM_MIDI_PORTS"), CFrmMain::OnSelectMIDIPorts)
    EVT_BUTTON(XRCID("ID_TOOL_MIDI_PORTS"), CFrmMain::OnSelectMIDIPorts)
    EVT_MENU(XRCID("ID_MENUITEM_MIDI_TEST"), CFrmMain::OnTestMIDIConnection)
    EVT_BUTTON(XRCID("ID_TOOL_MIDI_TEST"), CFrmMain::OnTestMIDIConnection)
    EVT_MENU(XRCID("ID_MENUITEM_PERF_BANK_UPLOAD"), CFrmMain::OnPerfBankUpload)
    EVT_BUTTON(XRCID("ID_TOOL_PERF_BANK_UPLOAD"), CFrmMain::OnPerfBankUpload)
    EVT_MENU(XRCID("ID_MENUITEM_PERF_BANK_DOWNLOAD"), CFrmMain::OnPerfBankDownload)
    EVT_BUTTON(XRCID("ID_TOOL_PERF_BANK_DOWNLOAD"), CFrmMain::OnPerfBankDownload)
    EVT_MENU(XRCID("ID_MENUITEM_PATCH_BANK_UPLOAD"), CFrmMain::OnPatchBankUpload)
    EVT_BUTTON(XRCID("ID_TOOL_PATCH_BANK_UPLOAD"), CFrmMain::OnPatchBankUpload)
    EVT_MENU(XRCID("ID_MENUITEM_PATCH_BANK_DOWNLOAD"), CFrmMain::OnPatchBankDownload)
    EVT_BUTTON(XRCID("ID_TOOL_PATCH_BANK_DOWNLOAD"), CFrmMain::OnPatchBankDownload)
    EVT_MENU(XRCID("ID_MENUITEM_OPEN_BANK_FILE"), CFrmMain::OnOpenBankFile)
    EVT_MENU(XRCID("ID_MENUITEM_EDIT_BANK_FILE"), CFrmMain::OnEditBankFile)
    EVT_MENU(XRCID("ID_MENUITEM_NEW_BANK_FILE"), CFrmMain::OnNewBankFile)
    EVT_MENU(wxID_ABOUT, CFrmMain::OnAbout)
    EVT_MENU(wxID_EXIT, CFrmMain::OnMenuExit)
    EVT_BUTTON(XRCID("ID_BUTTON_CANCEL"), CFrmMain::OnButtonCancel)
    EVT_CHAR_HOOK(CFrmMain::OnCharHook)
    EVT_PAINT(CFrmMain::OnPaint)
    EVT_CLOSE(CFrmMain::OnClose)
wxEND_EVENT_TABLE();
// clang-format on

CFrmMain::CFrmMain() = default;

CFrmMain::CFrmMain(wxWindow* parent, int id, const wxString& title, const wxPoint& pos,
                   const wxSize& size, long style)
{
    Create(parent, id, title, pos, size, style);
    if (const Oskel::CApplication* app = Oskel::CApplication::S_Get())
        SetMinSize(app->GetMinSize());
}

CFrmMain::~CFrmMain()
{
    if (!m_strWorkingDir.empty())
    {
        if (auto* app = dynamic_cast<CApp*>(wxTheApp))
            app->SaveWorkingDir(m_strWorkingDir);
    }
    Dispose();
}

bool CFrmMain::Create(wxWindow* parent, int /*id*/, const wxString& title, const wxPoint& pos,
                      const wxSize& size, long /*style*/)
{
    // The whole area is painted by OnPaint; no erase in between.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    wxXmlResource::Get()->LoadFrame(this, parent, "ID_CFRMMAIN");
    SetTitle(title);
    Move(pos);
    SetSize(size);

    m_pGauge = XRCCTRL(*this, "ID_GAUGE", wxGauge);
    m_pButtonCancel = XRCCTRL(*this, "ID_BUTTON_CANCEL", wxButton);
    m_pTextStatus = XRCCTRL(*this, "ID_TEXT_STATUS", wxStaticText);
    m_pTextConnected = XRCCTRL(*this, "ID_TEXT_CONNECTED", wxStaticText);
    m_pBitmapConnected = XRCCTRL(*this, "ID_BITMAP_CONNECTED", wxStaticBitmap);
    m_pBitmapNotConnected = XRCCTRL(*this, "ID_BITMAP_NOT_CONNECTED", wxStaticBitmap);
    m_pButtonCancel->Disable();
    CreatePositionLabels();

    m_pQuit = std::make_unique<CQuitRequest>([this] { Close(true); });
    m_pToolBarHandler = std::make_unique<CToolBarHandler>();
    m_pMenuHandler =
        std::make_unique<CMenuHandler>(GetMenuBar(), m_pToolBarHandler.get(), m_config);
    AttachDropTargets();
    BindSessionCommands();

    // The controls stand at fixed places on the backdrop, so the client area takes its size.
    // The menu bar and the window frame come on top of it on desktops that put them in the
    // window.
    SetClientSize(kBackdropSize);
    Layout();

    wxSize connectedSize = m_pTextConnected->GetSize();
    wxFont font = m_pTextConnected->GetFont();
    int labelWidth = 0;
    for (int points = kConnectedTextPoints; points >= kConnectedTextMinPoints; --points)
    {
        font.SetPointSize(points);
        m_pTextConnected->SetFont(font);
        labelWidth = std::max(m_pTextConnected->GetTextExtent(kDisconnected).x,
                              m_pTextConnected->GetTextExtent(kConnected).x);
        if (labelWidth < kConnectedTextRoom)
            break;
    }
    // Wide enough for the longer of the two labels in that font, less the margin that the
    // resource's default size leaves, and never over the box's border.
    connectedSize.x = std::min(std::max(connectedSize.x - kConnectedTextShrink, labelWidth),
                               kConnectedTextRoom - 1);
    connectedSize.y = std::max(connectedSize.y, m_pTextConnected->GetTextExtent(kDisconnected).y);
    m_pTextConnected->SetSize(connectedSize);

    // Two lines for the status, above the Cancel row; a click on it shows a text too long even
    // for two lines whole.
    const wxPoint statusPos = m_pTextStatus->GetPosition();
    const int lineHeight = m_pTextStatus->GetTextExtent("Ag").y;
    const int room = m_pButtonCancel->GetPosition().y - (statusPos.y - kStatusLift);
    m_pTextStatus->SetSize(statusPos.x, statusPos.y - kStatusLift, m_pTextStatus->GetSize().x,
                           std::max(m_pTextStatus->GetSize().y, std::min(2 * lineHeight, room)));
    m_pTextStatus->Bind(wxEVT_LEFT_UP,
                        [this](wxMouseEvent& event)
                        {
                            event.Skip();
                            ShowWholeStatus();
                        });
    Layout();

    CFrmMain::SetStatusLabel(Texts::SelectPorts());
    return true;
}

void CFrmMain::SetConfig(const CCmdLine::SConfig& config)
{
    m_config = config;
}

void CFrmMain::PreRun()
{
    if (m_pMenuHandler)
        m_pMenuHandler->OnInit();
    UpdateSessionCommands();
    SetProgress(0);
}

void CFrmMain::Run()
{
    m_pMIDIHandler = std::make_unique<CMIDIHandler>(Product::kModelID);
    m_pFinder = std::make_unique<CDrumFinder>(Product::kModelID);
    m_pFollow = std::make_unique<CPortFollow>(*m_pMIDIHandler, *this);
    if (EngineCreate())
        m_pFollow->Follow();
    else
        SearchAtStart();
}

void CFrmMain::RunWhenShown(std::function<void()> first)
{
    m_bRunPending = true;
    m_beforeRun = std::move(first);
    // For a window that is never painted (hidden, or no display server drawing it).
    constexpr int kLatestMs = 300;
    m_runTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { RunPending(); });
    m_runTimer.StartOnce(kLatestMs);
}

void CFrmMain::RunPending()
{
    if (!m_bRunPending)
        return;
    m_bRunPending = false;
    m_runTimer.Stop();
    CallAfter(
        [this]
        {
            if (m_beforeRun)
                std::exchange(m_beforeRun, {})();
            Run();
        });
}

void CFrmMain::Dispose()
{
    m_bRunPending = false;
    m_runTimer.Stop();
    m_pSession.reset();
    m_pEngine.reset();
    m_pFollow.reset();
    m_pFinder.reset();
    m_pMIDIHandler.reset();
    m_pMenuHandler.reset();
    m_pToolBarHandler.reset();
    m_pBackdrop.reset();
    m_bDisposed = true;
}

bool CFrmMain::EngineCreate()
{
    OnConnect(false);
    EngineDelete();
    if (m_pMIDIHandler && m_pMIDIHandler->IsPortSelected())
    {
        if (m_strWorkingDir.empty() || !Oskel::FileSystem::Fix_DoesDirExist(m_strWorkingDir))
            m_strWorkingDir = ResolveWorkingDir();
        m_pEngine = std::make_unique<CEngine>(m_pMIDIHandler->GetPort(), *this);
    }
    else
        SetStatusLabel(Texts::SelectPorts());
    return m_pEngine != nullptr;
}

void CFrmMain::EngineDelete()
{
    if (m_pSession && m_pSession->IsRunning())
        m_pSession->Lose(Texts::Failed(SessionCaption(), Texts::ConnectionClosed()));
    m_pEngine.reset();
}

void CFrmMain::QuitNow()
{
    if (m_pSession)
        m_pSession->Cancel();
    if (auto* app = dynamic_cast<CApp*>(wxTheApp))
    {
        if (!m_strWorkingDir.empty())
            app->SaveWorkingDir(m_strWorkingDir);
        if (wxConfigBase* config = wxConfigBase::Get(false))
            config->Flush();
    }
    // Dialogs first: the window closes only once none of them runs on it any more.
    m_pQuit->Request();
}

wxString CFrmMain::ResolveWorkingDir() const
{
    if (auto* app = dynamic_cast<CApp*>(wxTheApp))
    {
        const wxString stored = app->LoadWorkingDir();
        if (!stored.empty() && Oskel::FileSystem::Fix_DoesDirExist(stored))
            return stored;
    }
    const wxString documents = wxStandardPaths::Get().GetDocumentsDir();
    if (!documents.empty() && Oskel::FileSystem::Fix_DoesDirExist(documents))
        return documents;
    return wxGetCwd();
}

void CFrmMain::AttachDropTargets()
{
    // Each window owns the drop target it is given.
    SetDropTarget(new CDropTarget(*this));
    wxWindow* const controls[] = {m_pGauge,         m_pButtonCancel,    m_pTextStatus,
                                  m_pTextConnected, m_pBitmapConnected, m_pBitmapNotConnected};
    for (wxWindow* control : controls)
    {
        if (control != nullptr)
            control->SetDropTarget(new CDropTarget(*this));
    }
    for (const char* name : kDropButtons)
    {
        if (wxWindow* button = FindWindow(XRCID(name)))
            button->SetDropTarget(new CDropTarget(*this));
    }
    for (const char* name : kSendDropButtons)
    {
        if (wxWindow* button = FindWindow(XRCID(name)))
            button->SetDropTarget(new CDropTarget(*this, CDropTarget::eSend));
    }
}

void CFrmMain::SetStatusLabel(const wxString& label)
{
    // The text is shown as it is ('&' included). One too long for the line goes on over a
    // second, broken between words where the line has room for the first; a second line still
    // too long is cut with an ellipsis. The whole text is then the tooltip, and a click on the
    // status shows it.
    const int width = m_pTextStatus->GetClientSize().x;
    const bool twoLines =
        m_pTextStatus->GetClientSize().y >= 2 * m_pTextStatus->GetTextExtent("Ag").y;
    wxString shown = label;
    // Measured without a device context first: most texts fit, and a context costs more than
    // the measurement.
    if (width > 0 && m_pTextStatus->GetTextExtent(label).x > width)
    {
        wxClientDC dc(m_pTextStatus);
        dc.SetFont(m_pTextStatus->GetFont());
        wxString rest = label;
        wxString first;
        if (twoLines)
        {
            // The longest run of whole words that fits the first line.
            for (size_t space = label.find(' '); space != wxString::npos;
                 space = label.find(' ', space + 1))
            {
                if (dc.GetTextExtent(label.Left(space)).x > width)
                    break;
                first = label.Left(space);
                rest = label.Mid(space + 1);
            }
        }
        const wxString cut =
            wxControl::Ellipsize(rest, dc, wxELLIPSIZE_END, width, wxELLIPSIZE_FLAGS_NONE);
        m_bStatusCut = cut != rest;
        shown = first.empty() ? cut : first + "\n" + cut;
    }
    else
        m_bStatusCut = false;
    m_pTextStatus->SetLabelText(shown);
    m_strStatus = label;
    if (shown != label)
        m_pTextStatus->SetToolTip(label);
    else
        m_pTextStatus->UnsetToolTip();
}

void CFrmMain::ShowWholeStatus()
{
    if (m_bStatusCut)
        ShowDialog(GetTitle(), m_strStatus, eDlgInfo);
}

void CFrmMain::ShowDialog(const wxString& caption, const wxString& message, EDlgMode mode)
{
    const long icon = mode == eDlgError ? wxICON_ERROR : wxICON_INFORMATION;
    wxMessageDialog dialog(this, message, caption, wxOK | icon);
    dialog.ShowModal();
}

bool CFrmMain::Confirm(const wxString& caption, const wxString& message)
{
    wxMessageDialog dialog(this, message, caption, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
    return dialog.ShowModal() == wxID_YES;
}

bool CFrmMain::SetProgress(float percent)
{
    // Truncated to whole steps; kept inside the gauge's range (also for NaN).
    const int range = m_pGauge->GetRange();
    const double value = range / 100.0 * percent;
    int steps = 0;
    if (value >= range)
        steps = range;
    else if (value > 0)
        steps = static_cast<int>(value);
    m_pGauge->SetValue(steps);
    ShowPosition();

    if (m_bCancel)
    {
        m_bCancel = false;
        return true;
    }
    return false;
}

void CFrmMain::OnConnect(bool connected)
{
    m_bConnected = connected;
    m_pBitmapConnected->Show(connected);
    m_pBitmapNotConnected->Show(!connected);
    m_pTextConnected->SetLabel(connected ? kConnected : kDisconnected);
    UpdatePortsShown();
    if (m_pMenuHandler)
    {
        if (connected)
        {
            m_pMenuHandler->OnConnect();
            CallAfter(&CFrmMain::OpenPendingBank);
        }
        else
            m_pMenuHandler->OnDisconnect();
    }
    UpdateSessionCommands();
}

void CFrmMain::OnBusy()
{
    m_bBusy = true;
    m_bCancel = false; // a Cancel belongs to one transfer
    m_pButtonCancel->Enable();
    // The other buttons go off: without a focused control the window would hear no key, and
    // Escape must reach OnCharHook.
    m_pButtonCancel->SetFocus();
    if (m_pMenuHandler)
        m_pMenuHandler->OnBusy();
    UpdateSessionCommands();
}

void CFrmMain::OnReady()
{
    m_bBusy = false;
    m_pButtonCancel->Disable();
    ShowPosition();
    if (m_pMenuHandler)
        m_pMenuHandler->OnReady();
    UpdateSessionCommands();
    CallAfter(&CFrmMain::OpenPendingBank);
}

bool CFrmMain::IsBankFile(const wxString& path)
{
    // The extensions are compared exactly: "bank.KXR_KITBANK" is not a kit bank.
    const wxString ext = ExtensionOf(path);
    if (ext == kPerfBankExt || ext == kPatchBankExt)
        return true;
    wxMessageDialog box(this, Texts::UnrecognizedExtension(ext), Texts::DropFailedCaption(),
                        wxOK | wxCENTRE | wxICON_NONE);
    box.ShowModal();
    return false;
}

void CFrmMain::IEngine_OnDropBank(const wxString& path)
{
    if (!m_bConnected && !m_bBusy)
        SetStatusLabel(Texts::NothingSent());
    if (!CanTransfer() || !IsBankFile(path))
        return;
    BankSend(ExtensionOf(path) == kPerfBankExt ? Bank::eKit : Bank::eDrum, path);
}

void CFrmMain::IEngine_OnViewBank(const wxString& path)
{
    if (!m_bBusy && IsBankFile(path))
        ViewBankFile(path);
}

void CFrmMain::OpenBankWhenReady(const wxString& path)
{
    m_strPendingBank = path;
    CallAfter(&CFrmMain::OpenPendingBank);
}

void CFrmMain::OpenPendingBank()
{
    if (m_strPendingBank.empty() || !CanTransfer())
        return;
    const wxString path = m_strPendingBank;
    m_strPendingBank.clear();
    IEngine_OnDropBank(path);
}

void CFrmMain::OnSelectMIDIPorts(wxCommandEvent& /*event*/)
{
    if (m_pMIDIHandler)
        ChoosePorts(wxEmptyString, wxEmptyString, wxEmptyString);
}

void CFrmMain::OnTestMIDIConnection(wxCommandEvent& /*event*/)
{
    // Ports that went away and came back are reopened by name, not used stale.
    if (m_pMIDIHandler)
        m_pMIDIHandler->OpenRegistry();
    if (!EngineCreate())
        ShowNotConnected();
}

void CFrmMain::OnPerfBankUpload(wxCommandEvent& /*event*/)
{
    BankGet(Bank::eKit);
}

void CFrmMain::OnPerfBankDownload(wxCommandEvent& /*event*/)
{
    BankSend(Bank::eKit, wxEmptyString);
}

void CFrmMain::OnPatchBankUpload(wxCommandEvent& /*event*/)
{
    BankGet(Bank::eDrum);
}

void CFrmMain::OnPatchBankDownload(wxCommandEvent& /*event*/)
{
    BankSend(Bank::eDrum, wxEmptyString);
}

void CFrmMain::OnAbout(wxCommandEvent& /*event*/)
{
    const wxString ports = PortsInUse();
    const wxString message = MakeVersionLine() + "\n\n" +
                             (ports.empty() ? wxString("Not connected.") : ports) + "\n\n" +
                             wxString::FromUTF8(kNotice); // UTF-8 whatever the locale
    wxMessageBox(message, wxString::Format("About %s", kAppName), wxOK | wxICON_INFORMATION, this);
}

void CFrmMain::OnMenuExit(wxCommandEvent& /*event*/)
{
    Close();
}

void CFrmMain::OnButtonCancel(wxCommandEvent& /*event*/)
{
    m_bCancel = true;
    if (m_pSession)
        m_pSession->Cancel();
}

void CFrmMain::OnPaint(wxPaintEvent& /*event*/)
{
    wxPaintDC dc(this);
    // Decoded for the first paint: the window is shown without waiting for it.
    if (!m_pBackdrop && !m_bDisposed)
        m_pBackdrop =
            std::make_unique<wxBitmap>(wxXmlResource::Get()->LoadBitmap(kBackdropResource));
    if (m_pBackdrop && m_pBackdrop->IsOk())
        dc.DrawBitmap(*m_pBackdrop, 0, 0, false);
    else
        dc.Clear();
    RunPending();
}

void CFrmMain::OnClose(wxCloseEvent& event)
{
    if (m_pSession && m_pSession->IsRunning() && event.CanVeto())
    {
        wxString message = Texts::QuitWhileTransfer();
        if (m_pEngine && m_pEngine->IsSending())
            message = Texts::QuitWhileSending(m_pEngine->GetManager()->GetBankName());
        else if (m_eSessionOp == eOpGet)
            message = Texts::QuitWhileGetting();
        if (!Confirm(kAppName, Texts::QuitAnyway(message)))
        {
            event.Veto();
            return;
        }
    }
    // The transfer may have ended while the question was open.
    if (m_pSession)
        m_pSession->Cancel();
    Destroy();
}
