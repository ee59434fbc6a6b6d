// The port dialog of the window front end (oskel-gui): "MIDI in" and "MIDI out" lists side by
// side over the device lists of the MIDI service, working on a copy of the stored choice. The
// lists follow the service while the dialog is open; a finder, when given, adds "Find Drum".
#pragma once

#include "Oskel/MIDI/Factory.h"

#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/validate.h>

class wxButton;
class wxListBox;
class wxStaticText;

namespace Oskel::MIDI
{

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

    static constexpr int s_kIdFind = 10003;
    // How often the lists are compared with the service's, in milliseconds.
    static constexpr int s_kRefreshMs = 1000;

    ~CDlgMIDI() override;

    wxListBox* GetInputList() const { return m_pListIn; }
    wxListBox* GetOutputList() const { return m_pListOut; }
    wxStaticText* GetNote() const { return m_pNote; }

    // Before ShowModal: the finder behind "Find Drum" (not owned; it must outlive the dialog),
    // a pair to select and a line to show (see SPortDialogOptions).
    void SetOptions(const SPortDialogOptions& options);
    // Reads the service's lists again; when they changed, refills both lists and keeps the
    // selected names that are still there. True when they changed.
    bool RefreshLists();

private:
    void CreateControls();
    void OnFind(wxCommandEvent& event);
    void OnRefreshTimer(wxTimerEvent& event);
    // Selects the pair by name in both lists (also in the working choice).
    void SelectPair(const wxString& in, const wxString& out);
    void SetNote(const wxString& note);

    wxListBox* m_pListIn = nullptr;  // owned by the dialog's window tree
    wxListBox* m_pListOut = nullptr; // owned by the dialog's window tree
    wxButton* m_pFind = nullptr;     // owned by the dialog's window tree
    wxStaticText* m_pNote = nullptr; // owned by the dialog's window tree
    IPortFinder* m_pFinder = nullptr;
    wxTimer m_refresh;

    wxDECLARE_DYNAMIC_CLASS(CDlgMIDI);
    wxDECLARE_EVENT_TABLE();
};

} // namespace Oskel::MIDI
