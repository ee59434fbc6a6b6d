#include "Oskel/MIDI/Factory.h"

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/config.h>
#include <wx/icon.h>
#include <wx/intl.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <new>

namespace Oskel::MIDI
{

const char* const kRegKeyInputPath = "/MIDI/In/";
const char* const kRegKeyOutputPath = "/MIDI/Out/";
const char* const kRegKeyCommonPath = "/MIDI/Common/";
const char* const kRegKeyName = "Name";
const char* const kRegKeyBufferCnt = "BufferCnt";
const char* const kRegKeyBufferSize = "BufferSize";

namespace
{

const char* const kNoName = "<no name>";
const char* const kDisabled = "<Disabled>";

constexpr int kDialogId = 10000;

} // namespace

// The current group is left at "/MIDI/Out/": the working folder is stored relative to it.
void CStreamSpec::ConfigRead()
{
    wxConfigBase* pConfig = wxConfigBase::Get();
    if (pConfig == nullptr)
        return;
    pConfig->SetPath(kRegKeyInputPath);
    m_strInName = pConfig->Read(kRegKeyName, kNoName);
    m_nBufferCnt = static_cast<int32_t>(pConfig->ReadLong(kRegKeyBufferCnt, 8));
    m_nBufferSize = static_cast<int32_t>(pConfig->ReadLong(kRegKeyBufferSize, 2048));
    pConfig->SetPath(kRegKeyOutputPath);
    m_strOutName = pConfig->Read(kRegKeyName, kNoName);
}

void CStreamSpec::ConfigWrite() const
{
    wxConfigBase* pConfig = wxConfigBase::Get();
    if (pConfig == nullptr)
        return;
    pConfig->SetPath(kRegKeyInputPath);
    pConfig->Write(kRegKeyName, m_strInName);
    pConfig->Write(kRegKeyBufferCnt, static_cast<long>(m_nBufferCnt));
    pConfig->Write(kRegKeyBufferSize, static_cast<long>(m_nBufferSize));
    pConfig->SetPath(kRegKeyOutputPath);
    pConfig->Write(kRegKeyName, m_strOutName);
}

// ---------------------------------------------------------------------------------------------

CFactory& CFactory::Get()
{
    static CFactory s_factory;
    return s_factory;
}

std::unique_ptr<CStream> CFactory::Open(const CStreamSpec& spec, wxEvtHandler* pHandler, int id)
{
    // The stream's devices are made by CreateDevice, which catches their XMMBase exceptions:
    // a device that cannot be opened leaves the stream without it.
    return std::make_unique<CStream>(spec, pHandler, id);
}

std::unique_ptr<CStream> CFactory::OpenRegistry(wxEvtHandler* pHandler, int id)
{
    CStreamSpec spec;
    spec.ConfigRead();
    return Open(spec, pHandler, id);
}

std::unique_ptr<CStream> CFactory::OpenDialog(wxEvtHandler* pHandler, int id)
{
    // A console program has no top window (and no wxApp to ask).
    wxApp* pApp = wxDynamicCast(wxAppConsole::GetInstance(), wxApp);
    wxWindow* pParent = pApp != nullptr ? pApp->GetTopWindow() : nullptr;
    CDlgMIDI dlg(pParent, kDialogId, _("MIDI Interfaces"), wxDefaultPosition, wxSize(400, 200),
                 wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxRESIZE_BORDER);
    CStreamSpec spec;
    spec.ConfigRead();
    dlg.Select(spec);
    if (dlg.ShowModal() != wxID_OK)
        return nullptr;

    CStreamSpec selected;
    dlg.GetSelected(&selected);
    std::unique_ptr<CStream> pStream = Open(selected, pHandler, id);
    if (pStream)
        selected.ConfigWrite();
    return pStream;
}

// ---------------------------------------------------------------------------------------------

CListBoxValidator::CListBoxValidator(wxString* pName) : m_pName(pName) {}

CListBoxValidator::CListBoxValidator(const CListBoxValidator& other)
    : wxValidator(other), m_pName(other.m_pName)
{
    Copy(other);
}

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
    pList->Append(kDisabled);
    const unsigned count =
        direction == eDirectionIn ? CMIDIIn::GetNumDevs() : CMIDIOut::GetNumDevs();
    for (unsigned i = 0; i < count; ++i)
    {
        CMIDICapsBase caps;
        const bool bRead = direction == eDirectionIn ? CMIDIIn::GetDevCaps(i, &caps)
                                                     : CMIDIOut::GetDevCaps(i, &caps);
        pList->Append(bRead ? caps.GetName() : wxString("Undefined"));
    }
}

void CDlgMIDIBase::SetValidator(EVaildatorType type, wxListBox* pList)
{
    if (pList == nullptr)
        return;
    if (type == eValidatorIn)
        pList->SetValidator(CListBoxValidator(&m_spec.m_strInName));
    else if (type == eValidatorOut)
        pList->SetValidator(CListBoxValidator(&m_spec.m_strOutName));
}

// ---------------------------------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(CDlgMIDI, wxDialog);

wxBEGIN_EVENT_TABLE(CDlgMIDI, CDlgMIDIBaseWrap) wxEND_EVENT_TABLE()

    CDlgMIDI::CDlgMIDI() = default;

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
    Centre(wxBOTH);
    Populate(m_pListIn, eDirectionIn);
    Populate(m_pListOut, eDirectionOut);
    SetValidator(eValidatorIn, m_pListIn);
    SetValidator(eValidatorOut, m_pListOut);
    return true;
}

void CDlgMIDI::CreateControls()
{
    auto* pTop = new wxBoxSizer(wxVERTICAL);
    SetSizer(pTop);

    auto* pRow = new wxBoxSizer(wxHORIZONTAL);
    pTop->Add(pRow, 1, wxEXPAND | wxALL, 5);

    auto* pLeft = new wxBoxSizer(wxVERTICAL);
    pRow->Add(pLeft, 1, wxEXPAND | wxALL, 5);
    pLeft->Add(new wxStaticText(this, wxID_STATIC, _("MIDI in")), 0, wxALL, 5);
    m_pListIn = new wxListBox(this, s_kIdInputList, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                              wxLB_SINGLE);
    pLeft->Add(m_pListIn, 1, wxEXPAND, 5);

    auto* pRight = new wxBoxSizer(wxVERTICAL);
    pRow->Add(pRight, 1, wxEXPAND | wxALL, 5);
    pRight->Add(new wxStaticText(this, wxID_STATIC, _("MIDI out")), 0, wxALL, 5);
    m_pListOut = new wxListBox(this, s_kIdOutputList, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                               wxLB_SINGLE);
    pRight->Add(m_pListOut, 1, wxEXPAND, 5);

    auto* pButtons = new wxBoxSizer(wxHORIZONTAL);
    pTop->Add(pButtons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT, 5);
    auto* pOK = new wxButton(this, wxID_OK, _("OK"));
    pOK->SetDefault();
    pButtons->Add(pOK, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    pButtons->Add(new wxButton(this, wxID_CANCEL, _("Cancel")), 0, wxALIGN_CENTER_VERTICAL | wxALL,
                  5);
}

wxBitmap CDlgMIDI::GetBitmapResource(const wxString&)
{
    return wxNullBitmap;
}

wxIcon CDlgMIDI::GetIconResource(const wxString&)
{
    return wxNullIcon;
}

} // namespace Oskel::MIDI
