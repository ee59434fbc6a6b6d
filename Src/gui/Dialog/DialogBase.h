#pragma once

#include "Dialog/DialogConfig.h"

#include <wx/string.h>

class wxComboBox;
class wxWindow;

// State and behaviour shared by the bank dialogs: the configuration, the bank chooser and the
// file browsing. A second base of a wxDialog-derived class, never a window itself; it is never
// deleted through a base pointer (hence the protected destructor).
class CDialogBase
{
public:
    enum EBrowse
    {
        eBrowseOpen = 0, // choose an existing bank file to read (Send)
        eBrowseSave = 1, // choose a file to write (Get)
    };

    explicit CDialogBase(const SConfig& config);
    CDialogBase(const CDialogBase&) = delete;
    CDialogBase& operator=(const CDialogBase&) = delete;

    // Folder of the chosen file after a confirmed file dialog; else the configured folder.
    const wxString& GetPath() const { return m_strPath; }
    void SetPath(const wxString& path) { m_strPath = path; }

    // Index of the selected bank, 0 = first (0 as well when nothing is selected).
    unsigned int GetBank() const;
    // Selects bank `bank`; an index outside the list leaves the selection as it is.
    void SetBank(int bank);

    // Full path of the chosen bank file; empty when none.
    const wxString& GetFile() const { return m_strFile; }
    virtual void SetFile(const wxString& file) { m_strFile = file; }

    // The hidden program chooser, 0 = first program.
    unsigned int GetProgram() const;
    void SetProgram(int program);

    void Populate();
    void PopulateBanks();
    void PopulatePrograms();

    // Lets the user choose a bank file; true when one was chosen (it is then the dialog's
    // file and its folder the dialog's path). A cancelled file dialog clears the file.
    bool BrowseForFile(EBrowse mode, const wxString& message);

protected:
    ~CDialogBase() = default;

    // Takes the shared controls of a dialog just loaded from the UI resource (`pAction` is its
    // action button), hides the program chooser, widens the bank chooser by 60 pixels over its
    // resource width and fills the controls. Missing controls are left null and skipped.
    void AttachControls(wxWindow* pAction, wxComboBox* pBank, wxComboBox* pProgram,
                        wxWindow* pProgramLabel);

    // The two places where BrowseForFile asks the user; tests replace them.
    // ShowFileDialog shows a wxFileDialog and returns wxID_OK with the chosen full path in
    // `chosen`, or wxID_CANCEL. AskQuestion shows a wxMessageDialog and returns its answer.
    virtual int ShowFileDialog(const wxString& message, const wxString& dir, const wxString& name,
                               const wxString& wildcard, long style, wxString& chosen);
    virtual int AskQuestion(const wxString& message, const wxString& caption, long style);

    const SConfig& GetConfig() const { return m_config; }

    wxWindow* m_pButtonAction = nullptr;
    wxComboBox* m_pComboBank = nullptr;
    wxComboBox* m_pComboProgram = nullptr;
    wxWindow* m_pStaticProgram = nullptr;

private:
    // `name` with "." and the bank-file extension appended unless its extension is already
    // exactly (case-sensitively) that extension.
    wxString WithBankExt(const wxString& name) const;

    SConfig m_config;
    wxString m_strPath;
    wxString m_strFile;
};
