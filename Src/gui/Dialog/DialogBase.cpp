/*
 * Holds what the bank dialogs have in common: the bank list, the chosen file and the file dialog
 * with its overwrite question. A derived dialog first creates its window, then passes its controls
 * to AttachControls, which fills them from the configuration. Missing controls are tolerated, so
 * the getters fall back to 0. BrowseForFile later reports its outcome through SetFile, which a
 * derived dialog can override to update its own controls.
 */
#include "Dialog/DialogBase.h"

#include <Oskel/FileSystem/FileSystem.h>

#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

CDialogBase::CDialogBase(const SConfig& config) : m_config(config) {}

void CDialogBase::AttachControls(wxWindow* pAction, wxComboBox* pBank, wxComboBox* pProgram,
                                 wxWindow* pProgramLabel)
{
    m_pButtonAction = pAction;
    m_pComboBank = pBank;
    m_pComboProgram = pProgram;
    m_pStaticProgram = pProgramLabel;

    if (m_pComboProgram != nullptr)
    {
        m_pComboProgram->Hide();
    }
    if (m_pComboBank != nullptr)
    {
        // With no minimum width set, the current width is the base: 100 pixels become 160. The
        // minimum is raised along with the size, as the sizer's layout goes by the minimum.
        wxSize size = m_pComboBank->GetMinSize();
        if (size.x <= 0)
        {
            size = m_pComboBank->GetSize();
        }
        size.x += 60;
        m_pComboBank->SetSize(size);
        m_pComboBank->SetMinSize(size);
        if (wxSizer* pSizer = m_pComboBank->GetContainingSizer())
        {
            pSizer->Layout();
        }
    }
    // Must stay after the pointers are stored, because Populate and an overridden SetFile work on
    // them.
    Populate();
}

unsigned int CDialogBase::GetBank() const
{
    if (m_pComboBank == nullptr)
    {
        return 0;
    }
    const int sel = m_pComboBank->GetSelection();
    // No selection and the first bank both give 0, so a caller cannot tell them apart.
    return sel == wxNOT_FOUND ? 0 : static_cast<unsigned int>(sel);
}

void CDialogBase::SetBank(int bank)
{
    // An index outside the list is ignored and the present selection stays.
    if (m_pComboBank != nullptr && bank >= 0 &&
        static_cast<unsigned int>(bank) < m_pComboBank->GetCount())
    {
        m_pComboBank->SetSelection(bank);
    }
}

unsigned int CDialogBase::GetProgram() const
{
    if (m_pComboProgram == nullptr)
    {
        return 0;
    }
    const int sel = m_pComboProgram->GetSelection();
    return sel == wxNOT_FOUND ? 0 : static_cast<unsigned int>(sel);
}

void CDialogBase::SetProgram(int program)
{
    if (m_pComboProgram != nullptr && program >= 0 &&
        static_cast<unsigned int>(program) < m_pComboProgram->GetCount())
    {
        m_pComboProgram->SetSelection(program);
    }
}

void CDialogBase::Populate()
{
    if (!m_config.strFile.empty())
    {
        SetFile(m_config.strFile);
    }
    // The list is filled before a bank is chosen, since SetBank refuses an index the list does not
    // have. With 4 banks, nBank 2 selects the third entry, while nBank 6 leaves the first
    // selected.
    PopulateBanks();
    m_strPath = m_config.strPath;
    // A bank beyond this kind's list (left by a dialog of the other kind) keeps the first.
    if (m_config.nBank < m_config.nBankCnt)
    {
        SetBank(static_cast<int>(m_config.nBank));
    }
}

void CDialogBase::PopulateBanks()
{
    if (m_pComboBank == nullptr)
    {
        return;
    }
    m_pComboBank->Clear();
    for (unsigned int i = 0; i < m_config.nBankCnt; ++i)
    {
        // A configuration with fewer names than banks shows the missing ones unnamed.
        const wxString name = i < m_config.arrBankNames.size() ? m_config.arrBankNames[i] : "";
        m_pComboBank->Append(wxString::Format("Bank %s", name));
    }
    if (m_pComboBank->GetCount() > 0)
    {
        m_pComboBank->SetSelection(0);
    }
}

void CDialogBase::PopulatePrograms()
{
    if (m_pComboProgram == nullptr)
    {
        return;
    }
    m_pComboProgram->Clear();
    for (unsigned int i = 0; i < m_config.nEntryCnt; ++i)
    {
        m_pComboProgram->Append(wxString::Format("Program %d", static_cast<int>(i + 1)));
    }
    if (m_pComboProgram->GetCount() > 0)
    {
        m_pComboProgram->SetSelection(0);
    }
}

wxString CDialogBase::WithBankExt(const wxString& name) const
{
    // A different ending is kept and extended, not replaced: with strExt "abc", "Mix.1" becomes
    // "Mix.1.abc", while "Mix.abc" stays as it is. The comparison is case-sensitive.
    if (wxFileName(name).GetExt() == m_config.strExt)
    {
        return name;
    }
    return name + "." + m_config.strExt;
}

bool CDialogBase::BrowseForFile(EBrowse mode, const wxString& message)
{
    wxString name;
    if (mode == eBrowseSave)
    {
        // The suggested name follows the bank selected now, so a bank named A gives "Bank A" plus
        // the extension. A bank without a name leaves just "Bank ".
        const unsigned int bank = GetBank();
        name = "Bank ";
        if (bank < m_config.arrBankNames.size())
        {
            name += m_config.arrBankNames[bank];
        }
    }
    name = WithBankExt(name);

    const wxString wildcard = wxString::Format("%s (*.%s)|*.%s", m_config.strDescription,
                                               m_config.strExt, m_config.strExt);
    // The overwrite question is ours alone (below): the file dialog's own would ask a second
    // time, and about a name that may still get its extension.
    const long style = mode == eBrowseSave ? (wxFD_SAVE | wxFD_CHANGE_DIR)
                                           : (wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_CHANGE_DIR);

    wxString path;
    for (;;)
    {
        // Each pass asks for a file again, from the same folder and suggested name. The loop ends
        // on a cancel, on an opened file, on a new name or on a Yes to replacing; a No leads back
        // here.
        if (ShowFileDialog(message, m_strPath, name, wildcard, style, path) != wxID_OK)
        {
            SetFile(wxEmptyString);
            return false;
        }
        if (mode != eBrowseSave)
        {
            break;
        }
        // The extension may be appended only now, so the file that is really written is the
        // one asked about.
        path = WithBankExt(path);
        if (!Oskel::FileSystem::Fix_DoesFileExist(path))
        {
            break;
        }
        const wxString question =
            "\"" + wxFileName(path).GetFullName() + "\" already exists. Do you want to replace it?";
        if (AskQuestion(question, "File Exists", wxYES_NO | wxICON_QUESTION) == wxID_YES)
        {
            break;
        }
    }

    SetFile(path);
    // Remembered only after a successful choice, so the next browse starts in that folder. The
    // volume flag keeps a drive letter in the path.
    m_strPath = wxFileName(path).GetPath(wxPATH_GET_VOLUME);
    return true;
}

int CDialogBase::ShowFileDialog(const wxString& message, const wxString& dir, const wxString& name,
                                const wxString& wildcard, long style, wxString& chosen)
{
    wxFileDialog dialog(nullptr, message, dir, name, wildcard, style);
    const int answer = dialog.ShowModal();
    // The output is written only on OK; after a cancel it keeps its earlier value.
    if (answer == wxID_OK)
    {
        chosen = dialog.GetPath();
    }
    return answer;
}

int CDialogBase::AskQuestion(const wxString& message, const wxString& caption, long style)
{
    wxMessageDialog dialog(nullptr, message, caption, style);
    return dialog.ShowModal();
}
