#pragma once

#include "Product.h"

#include <wx/string.h>

#include <vector>

// What a bank dialog shows: everything that differs between kit banks and drum banks.
// A plain value; every dialog keeps its own copy.
struct SConfig
{
    wxString strExt;                    // extension of bank files, without the dot
    wxString strDescription;            // bank-file type, for the title and the file filter
    wxString strPath;                   // folder the file dialog starts in
    unsigned int nBankCnt = 0;          // number of banks
    unsigned int nEntryCnt = 0;         // programs per bank
    unsigned int nBank = 0;             // bank preselected, 0 = first
    wxString strFile;                   // bank file preselected (Send only), may be empty
    std::vector<wxString> arrBankNames; // display names of the banks, nBankCnt of them
    bool bSafetyCopy = true;            // Send: fetch the bank into a safety copy first
    bool bVerify = true;                // Send: read the bank back and compare afterwards
};

// The configuration of a kit-bank and a drum-bank dialog for the instrument model: extension,
// description, bank and entry counts and the bank names in index order. Path, bank and file
// are left empty/0 for the caller to set.
SConfig S_PerfGetConfig(const Product::SModel& model);
SConfig S_PatchGetConfig(const Product::SModel& model);
