// Choosing MIDI ports: the stored choice, the port dialog, and the factory that opens streams
// from either. GUI thread only.
#pragma once

#include "Oskel/MIDI/Stream.h"

#include <wx/dialog.h>
#include <wx/validate.h>

#include <memory>

class wxListBox;

namespace Oskel::MIDI
{

// Configuration keys of the stored choice.
extern const char* const kRegKeyInputPath;  // "/MIDI/In/"
extern const char* const kRegKeyOutputPath; // "/MIDI/Out/"
extern const char* const kRegKeyCommonPath; // "/MIDI/Common/" (nothing is stored there)
extern const char* const kRegKeyName;       // "Name"
extern const char* const kRegKeyBufferCnt;  // "BufferCnt"
extern const char* const kRegKeyBufferSize; // "BufferSize"

// Opens streams. Stateless; one process-wide instance.
class CFactory
{
public:
    static CFactory& Get();

    CFactory(const CFactory&) = delete;
    CFactory& operator=(const CFactory&) = delete;

    // A stream for the given port names; a device that cannot be opened is left out of it.
    std::unique_ptr<CStream> Open(const CStreamSpec& spec, wxEvtHandler* pHandler, int id);
    // A stream from the stored choice. On a first start (nothing stored) its names are
    // "<no name>", which match no device: the stream is not open.
    std::unique_ptr<CStream> OpenRegistry(wxEvtHandler* pHandler, int id);
    // Lets the user choose in the modal "MIDI Interfaces" dialog; null when cancelled (nothing
    // is stored then). On OK the choice is stored once the stream has been made, even when
    // neither device could be opened.
    std::unique_ptr<CStream> OpenDialog(wxEvtHandler* pHandler, int id);

private:
    CFactory() = default;
};

// Transfers one name of the dialog's working choice to and from a list box. The list lookup
// ignores case; nothing selected stores "".
class CListBoxValidator : public wxValidator
{
public:
    explicit CListBoxValidator(wxString* pName);
    CListBoxValidator(const CListBoxValidator& other);

    wxObject* Clone() const override { return new CListBoxValidator(*this); }
    bool Validate(wxWindow* pParent) override;
    bool TransferToWindow() override;
    bool TransferFromWindow() override;

private:
    wxString* m_pName; // not owned: a name of the dialog's CStreamSpec
};

// The reusable logic of the port dialog: device lists and the working copy of the choice.
class CDlgMIDIBase : public wxDialog
{
public:
    enum EDirection
    {
        eDirectionIn = 0,
        eDirectionOut = 1
    };
    enum EVaildatorType
    {
        eValidatorOut = 0,
        eValidatorIn = 1
    };

    // Clears the list and fills it with "<Disabled>" and then the devices of the direction in
    // the service's order ("Undefined" for a name that cannot be read).
    void Populate(wxListBox* pList, EDirection direction);
    void Select(const CStreamSpec& spec) { m_spec = spec; }
    void GetSelected(CStreamSpec* pSpec) const
    {
        if (pSpec != nullptr)
            *pSpec = m_spec;
    }
    // Binds the list to the input name (eValidatorIn) or the output name (eValidatorOut).
    void SetValidator(EVaildatorType type, wxListBox* pList);
    using wxDialog::SetValidator;

protected:
    CStreamSpec m_spec;
};

class CDlgMIDIBaseWrap : public CDlgMIDIBase
{
};

// The port dialog: "MIDI in" and "MIDI out" lists side by side, OK and Cancel below.
class CDlgMIDI : public CDlgMIDIBaseWrap
{
public:
    static constexpr int s_kIdInputList = 10001;
    static constexpr int s_kIdOutputList = 10002;

    CDlgMIDI();
    CDlgMIDI(wxWindow* pParent, wxWindowID id, const wxString& caption, const wxPoint& pos,
             const wxSize& size, long style);
    bool Create(wxWindow* pParent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                const wxSize& size, long style);

    static bool ShowToolTips() { return true; }
    wxBitmap GetBitmapResource(const wxString& name);
    wxIcon GetIconResource(const wxString& name);

    wxListBox* GetInputList() const { return m_pListIn; }
    wxListBox* GetOutputList() const { return m_pListOut; }

private:
    void CreateControls();

    wxListBox* m_pListIn = nullptr;  // owned by the dialog's window tree
    wxListBox* m_pListOut = nullptr; // owned by the dialog's window tree

    wxDECLARE_DYNAMIC_CLASS(CDlgMIDI);
    wxDECLARE_EVENT_TABLE();
};

} // namespace Oskel::MIDI
