// The port dialog of the window front end: "MIDI in" and "MIDI out" lists and CFactory::OpenDialog.
#include "Oskel/MIDI/PortDialog.h"

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/icon.h>
#include <wx/intl.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace Oskel::MIDI
{

namespace
{

// More than a label: when this row is selected, TransferFromWindow stores this very text as the
// port name in the working choice.
const char* const kDisabled = "<Disabled>";
const char* const kExplain = "MIDI in lists the ports the drum sends to this computer on, MIDI "
                             "out the ports it listens on.";
const char* const kFinding = "Looking for the drum...";
constexpr int kNoteWrap = 380;   // pixels
const wxSize kListSize(-1, 120); // room for five ports or so

// The names a list shows for the service's devices of one direction, "<Disabled>" first.
std::vector<wxString> ListedNames(CDlgMIDIBase::EDirection direction)
{
    // The disabled row is added before any device, so a list has at least one row. Devices "A" and
    // "" give "<Disabled>", "A", "Undefined".
    std::vector<wxString> names{kDisabled};
    for (const wxString& name :
         direction == CDlgMIDIBase::eDirectionIn ? CMIDIIn::GetNames() : CMIDIOut::GetNames())
        names.push_back(name.empty() ? wxString("Undefined") : name);
    return names;
}

// Reads the rows back in display order for the comparison in RefreshLists. The list boxes must
// stay unsorted, because a sorted one could differ from ListedNames on every tick and be refilled
// each time.
std::vector<wxString> ItemsOf(const wxListBox* pList)
{
    std::vector<wxString> items;
    for (unsigned i = 0; i < pList->GetCount(); ++i)
        items.push_back(pList->GetString(i));
    return items;
}

constexpr int kDialogId = 10000;

} // namespace

// Runs the dialog on a copy of the stored choice and opens the ports picked in it. The result is
// null when the dialog is not confirmed with OK and also when Open yields no stream.
std::unique_ptr<CStream> CFactory::OpenDialog(wxEvtHandler* pHandler, int id,
                                              const SPortDialogOptions& options)
{
    // A console program has no top window (and no wxApp to ask).
    wxApp* pApp = wxDynamicCast(wxAppConsole::GetInstance(), wxApp);
    wxWindow* pParent = pApp != nullptr ? pApp->GetTopWindow() : nullptr;
    CDlgMIDI dlg(pParent, kDialogId, _("MIDI Interfaces"), wxDefaultPosition, wxSize(400, 200),
                 wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxRESIZE_BORDER);
    CStreamSpec spec;
    spec.ConfigRead();
    dlg.Select(spec);
    // Comes after Select, so that a pair given in the options replaces the stored names.
    dlg.SetOptions(options);
    if (dlg.ShowModal() != wxID_OK)
        return nullptr;

    CStreamSpec selected;
    dlg.GetSelected(&selected);
    std::unique_ptr<CStream> pStream = Open(selected, pHandler, id);
    // Stored only once the stream is open; a choice that fails to open leaves the previous one in
    // the configuration.
    if (pStream)
        selected.ConfigWrite();
    return pStream;
}

// ---------------------------------------------------------------------------------------------

CListBoxValidator::CListBoxValidator(wxString* pName) : m_pName(pName) {}

// The toolkit keeps a clone of a validator, not the object passed in. The copy shares the name
// pointer, so the clone still writes into the dialog's own choice.
CListBoxValidator::CListBoxValidator(const CListBoxValidator& other)
    : wxValidator(other), m_pName(other.m_pName)
{
    Copy(other);
}

// Every selection is acceptable, even none, so the lists never keep OK from closing the dialog.
bool CListBoxValidator::Validate(wxWindow*)
{
    return true;
}

bool CListBoxValidator::TransferToWindow()
{
    auto* pList = wxDynamicCast(GetWindow(), wxListBox);
    if (pList == nullptr || m_pName == nullptr)
        return true;
    const int index = pList->FindString(*m_pName, false); // ignores case
    if (index != wxNOT_FOUND)
        pList->SetSelection(index);
    else
        pList->SetSelection(wxNOT_FOUND);
    return true;
}

bool CListBoxValidator::TransferFromWindow()
{
    auto* pList = wxDynamicCast(GetWindow(), wxListBox);
    if (pList == nullptr || m_pName == nullptr)
        return true;
    const int index = pList->GetSelection();
    *m_pName = index == wxNOT_FOUND ? wxString() : pList->GetString(index);
    return true;
}

// ---------------------------------------------------------------------------------------------

void CDlgMIDIBase::Populate(wxListBox* pList, EDirection direction)
{
    if (pList == nullptr)
        return;
    pList->Clear();
    for (const wxString& name : ListedNames(direction))
        pList->Append(name);
}

void CDlgMIDIBase::SetValidator(EVaildatorType type, wxListBox* pList)
{
    if (pList == nullptr)
        return;
    // The temporary validator may go at the end of the statement because the window clones it. The
    // clone keeps a pointer into m_spec, so it must not be used beyond this dialog's life.
    if (type == eValidatorIn)
        pList->SetValidator(CListBoxValidator(&m_spec.m_strInName));
    else if (type == eValidatorOut)
        pList->SetValidator(CListBoxValidator(&m_spec.m_strOutName));
}

// ---------------------------------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(CDlgMIDI, wxDialog);

// clang-format off
wxBEGIN_EVENT_TABLE(CDlgMIDI, CDlgMIDIBaseWrap)
    EVT_BUTTON(CDlgMIDI::s_kIdFind, CDlgMIDI::OnFind)
wxEND_EVENT_TABLE();
// clang-format on

CDlgMIDI::CDlgMIDI() = default;

CDlgMIDI::~CDlgMIDI()
{
    // The callback handed to Find captures this dialog, so the search is cancelled while the
    // members still exist. The finder must therefore still be alive here.
    m_refresh.Stop();
    if (m_pFinder != nullptr)
        m_pFinder->Cancel();
}

CDlgMIDI::CDlgMIDI(wxWindow* pParent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                   const wxSize& size, long style)
{
    Create(pParent, id, caption, pos, size, style);
}

bool CDlgMIDI::Create(wxWindow* pParent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                      const wxSize& size, long style)
{
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    if (!wxDialog::Create(pParent, id, caption, pos, size, style))
        return false;
    CreateControls();
    if (pParent != nullptr)
        CentreOnParent(wxBOTH);
    else
        Centre(wxBOTH);
    Populate(m_pListIn, eDirectionIn);
    Populate(m_pListOut, eDirectionOut);
    // Binding transfers nothing yet. ShowModal initialises the dialog and thereby moves m_spec
    // into the lists, which is why Select and SetOptions can still change the names after Create.
    SetValidator(eValidatorIn, m_pListIn);
    SetValidator(eValidatorOut, m_pListOut);
    // SetOwner assigns the timer's id, so Bind, which filters on that id, has to follow it.
    m_refresh.SetOwner(this);
    Bind(wxEVT_TIMER, &CDlgMIDI::OnRefreshTimer, this, m_refresh.GetId());
    m_refresh.Start(s_kRefreshMs);
    return true;
}

// Needs the controls made by Create, since the button and the note are used without a null check.
void CDlgMIDI::SetOptions(const SPortDialogOptions& options)
{
    m_pFinder = options.pFinder;
    m_pFind->Show(m_pFinder != nullptr);
    // Only a complete pair counts: with strIn set and strOut empty, both names chosen by Select
    // stay.
    if (!options.strIn.empty() && !options.strOut.empty())
    {
        m_spec.m_strInName = options.strIn;
        m_spec.m_strOutName = options.strOut;
    }
    SetNote(options.strNote);
    Layout();
    if (GetParent() != nullptr)
        CentreOnParent(wxBOTH); // again, at its size with the note
}

// Compares complete lists, so a changed order counts as a change too, and an unchanged tick leaves
// selection and scrolling alone. On a change m_spec is overwritten from the lists, so they must
// already show the choice, as they do once the dialog is initialised.
bool CDlgMIDI::RefreshLists()
{
    const std::vector<wxString> ins = ListedNames(eDirectionIn);
    const std::vector<wxString> outs = ListedNames(eDirectionOut);
    if (ins == ItemsOf(m_pListIn) && outs == ItemsOf(m_pListOut))
        return false;
    // What the user has selected so far survives the refill where its name is still listed.
    TransferDataFromWindow();
    m_pListIn->Set(ins);
    m_pListOut->Set(outs);
    // A name that is no longer listed leaves its list without a selection; the next transfer from
    // the window then stores an empty name.
    TransferDataToWindow();
    return true;
}

void CDlgMIDI::OnRefreshTimer(wxTimerEvent& /*event*/)
{
    RefreshLists();
}

void CDlgMIDI::SelectPair(const wxString& in, const wxString& out)
{
    // The pair may name ports that appeared since the last tick, so the lists are brought up to
    // date first. The names are assigned after the read-back, which would otherwise overwrite
    // them.
    RefreshLists();
    TransferDataFromWindow();
    m_spec.m_strInName = in;
    m_spec.m_strOutName = out;
    TransferDataToWindow();
}

void CDlgMIDI::SetNote(const wxString& note)
{
    // Built from the full explanation each time, because Wrap puts line breaks into the label
    // itself.
    const wxString text = note.empty() ? wxString(kExplain) : wxString(kExplain) + "\n" + note;
    m_pNote->SetLabelText(text);
    m_pNote->Wrap(kNoteWrap);
    // Grows for a longer note; never shrinks the lists.
    wxSize size = GetClientSize();
    // Takes the larger value per axis: a client area of 400 × 180 with a minimum of 390 × 210
    // becomes 400 × 210.
    size.IncTo(GetSizer()->GetMinSize());
    SetClientSize(size);
    Layout();
}

void CDlgMIDI::OnFind(wxCommandEvent& /*event*/)
{
    if (m_pFinder == nullptr)
        return;
    // Disabled before Find is called: if the callback ran inside Find, the opposite order would
    // leave the button disabled for good.
    m_pFind->Disable();
    SetNote(kFinding);
    // The callback touches windows, so it has to arrive on the GUI thread. With either name empty
    // the selection stays as it is and only the note changes.
    m_pFinder->Find(
        [this](const wxString& in, const wxString& out, const wxString& note)
        {
            m_pFind->Enable();
            if (!in.empty() && !out.empty())
                SelectPair(in, out);
            SetNote(note);
        });
}

// Builds the window tree from nested sizers, which the dialog owns through SetSizer. Creation
// order is also the keyboard tab order: input list, output list, then the buttons.
void CDlgMIDI::CreateControls()
{
    auto* pTop = new wxBoxSizer(wxVERTICAL);
    SetSizer(pTop);

    m_pNote = new wxStaticText(this, wxID_STATIC, kExplain);
    m_pNote->Wrap(kNoteWrap);
    pTop->Add(m_pNote, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);

    auto* pRow = new wxBoxSizer(wxHORIZONTAL);
    // Proportion 1 gives the lists all spare height when the dialog is resized; the note and the
    // buttons keep theirs.
    pTop->Add(pRow, 1, wxEXPAND | wxALL, 5);

    auto* pLeft = new wxBoxSizer(wxVERTICAL);
    pRow->Add(pLeft, 1, wxEXPAND | wxALL, 5);
    pLeft->Add(new wxStaticText(this, wxID_STATIC, _("MIDI in")), 0, wxALL, 5);
    m_pListIn =
        new wxListBox(this, s_kIdInputList, wxDefaultPosition, kListSize, 0, nullptr, wxLB_SINGLE);
    pLeft->Add(m_pListIn, 1, wxEXPAND, 5);

    auto* pRight = new wxBoxSizer(wxVERTICAL);
    pRow->Add(pRight, 1, wxEXPAND | wxALL, 5);
    pRight->Add(new wxStaticText(this, wxID_STATIC, _("MIDI out")), 0, wxALL, 5);
    m_pListOut =
        new wxListBox(this, s_kIdOutputList, wxDefaultPosition, kListSize, 0, nullptr, wxLB_SINGLE);
    pRight->Add(m_pListOut, 1, wxEXPAND, 5);

    auto* pButtons = new wxBoxSizer(wxHORIZONTAL);
    pTop->Add(pButtons, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
    m_pFind = new wxButton(this, s_kIdFind, _("Find Drum"));
    m_pFind->Hide(); // until a finder is given
    pButtons->Add(m_pFind, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // Pushes OK and Cancel to the right edge, whether or not the find button is shown.
    pButtons->AddStretchSpacer();
    // The standard ids let wxDialog handle both buttons: OK validates, transfers the lists into
    // m_spec and ends the modal loop, while Cancel ends it without a transfer.
    auto* pOK = new wxButton(this, wxID_OK, _("OK"));
    pOK->SetDefault();
    pButtons->Add(pOK, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    pButtons->Add(new wxButton(this, wxID_CANCEL, _("Cancel")), 0, wxALIGN_CENTER_VERTICAL | wxALL,
                  5);
}

// No name maps to a picture, so the bitmap returned is invalid; test IsOk() before drawing it.
wxBitmap CDlgMIDI::GetBitmapResource(const wxString&)
{
    return wxNullBitmap;
}

wxIcon CDlgMIDI::GetIconResource(const wxString&)
{
    return wxNullIcon;
}

} // namespace Oskel::MIDI
