// The bank editor driven through its widgets, in-process under Xvfb, beside the main window
// connected to the stand-in: programs dragged between slots and between two editors (the
// table's begin-drag event gives the dragged data, the drop event hands it over, as the toolkit
// does when the pointer lets go over the row), files dropped on a slot, undo, Save As, Send
// Selected. Every message box is answered by a hook and recorded.
//
// With KETTRO_EDITOR_SHOTS naming a folder, the screen is written there at a few moments
// (import -window root), for the user guide.
#include "FrameFixture.h"

#include "BankFiles.h"
#include "FrmBankEditor.h"
#include "JackServer.h"
#include "ScratchDir.h"
#include "WxTest.h"

#include "kettro-sim/Simulator.h"

#include <wx/config.h>
#include <wx/dataview.h>
#include <wx/dnd.h>
#include <wx/menu.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace Kettro::Test;
using namespace std::chrono_literals;

const auto& g_jack = UseJackServer("kettro-editor", 1024);
const auto* const g_env = UseFrameApp();

// An editor whose Save As answers with a path the test chose.
class CTestEditor : public CFrmBankEditor
{
public:
    CTestEditor(CFrmMain& main, Bank::EKind kind) : CFrmBankEditor(&main, &main, kind) {}
    wxString savePath;
    wxString comparePath;

protected:
    wxString AskSavePath() override { return savePath; }
    wxString AskComparePath() override { return comparePath; }
};

// A kit body of 247 bytes (what the instrument keeps of a kit) seeded by seed.
Bytes KitBody(unsigned char seed)
{
    Bytes body(247);
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<unsigned char>(seed + i * 3);
    return body;
}

// A toolkit assertion fails the running test instead of waiting in its dialog.
void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg)
{
    ADD_FAILURE() << "wx assertion " << cond << " in " << func << " at " << file << ":" << line
                  << ": " << msg;
}

class BankEditorMidiTest : public CFrameFixture
{
protected:
    void SetUp() override
    {
        wxSetAssertHandler(FailOnAssert);
        CFrameFixture::SetUp();
    }

    // A kit archive with programs in slots, each seeded by its slot + seed.
    wxString KitArchive(const std::string& name, const std::vector<unsigned>& slots,
                        unsigned char seed)
    {
        std::vector<std::pair<std::string, Bytes>> files;
        files.reserve(slots.size());
        for (const unsigned slot : slots)
            files.emplace_back(
                wxString::Format("Kit %03u.kxrk", slot).ToStdString(),
                MakeBin({"kxrk", 0, slot, 1, KitBody(static_cast<unsigned char>(slot + seed))}));
        const wxString path = m_strFolder + "/" + name;
        EXPECT_TRUE(MakeZip(path.ToStdString(), files));
        return path;
    }

    CTestEditor* Editor(Bank::EKind kind, const wxString& path = wxEmptyString)
    {
        auto* editor = new CTestEditor(*m_frame, kind); // the toolkit owns the frame
        if (!path.empty())
        {
            EXPECT_TRUE(editor->Open(path));
        }
        editor->Show();
        PumpPending();
        return editor;
    }

    // Drags the slots of from's table (the drag starts on the first of them) and lets go over
    // slot target of to's table. False when the table refused the drag or the drop.
    static bool Drag(CFrmBankEditor& from, const std::vector<unsigned>& slots, CFrmBankEditor& to,
                     unsigned target)
    {
        from.SelectSlots(slots);
        wxDataViewListCtrl* source = from.GetList();
        wxDataViewEvent begin(wxEVT_DATAVIEW_ITEM_BEGIN_DRAG, source,
                              source->RowToItem(static_cast<int>(slots.front())));
        begin.SetEventObject(source);
        source->ProcessWindowEvent(begin);
        std::unique_ptr<wxDataObject> data(begin.GetDataObject());
        if (!begin.IsAllowed() || !data)
            return false;
        const wxDataFormat format = data->GetPreferredFormat();
        std::vector<char> bytes(data->GetDataSize(format));
        data->GetDataHere(format, bytes.data());
        return LetGo(to, target, format, bytes);
    }

    // Program files let go over slot target of the editor's table.
    static bool DropFiles(CFrmBankEditor& to, const wxArrayString& files, unsigned target)
    {
        wxFileDataObject data;
        for (const wxString& file : files)
            data.AddFile(file);
        const wxDataFormat format(wxDF_FILENAME);
        std::vector<char> bytes(data.GetDataSize(format));
        data.GetDataHere(format, bytes.data());
        return LetGo(to, target, format, bytes);
    }

    static bool LetGo(CFrmBankEditor& to, unsigned target, const wxDataFormat& format,
                      std::vector<char>& bytes)
    {
        wxDataViewListCtrl* list = to.GetList();
        const wxDataViewItem item = list->RowToItem(static_cast<int>(target));
        // The pointer lets go over the row, as a user's would.
        list->EnsureVisible(item);
        PumpPending();
        const wxRect row = list->GetItemRect(item);
        const wxPoint over = list->ClientToScreen(wxPoint(row.x + 20, row.y + row.height / 2));
        wxUIActionSimulator().MouseMove(over);
        EXPECT_TRUE(PumpUntil([&] { return wxGetMousePosition() == over; }, 2s))
            << "pointer at " << wxGetMousePosition().x << "," << wxGetMousePosition().y;
        for (const wxEventType type : {wxEVT_DATAVIEW_ITEM_DROP_POSSIBLE, wxEVT_DATAVIEW_ITEM_DROP})
        {
            // As GTK delivers it: a drop onto any row of a list names the first row (a drop that
            // went there instead of under the pointer was a fault).
            wxDataViewEvent event(type, list, list->RowToItem(0));
            event.SetEventObject(list);
            event.SetDataFormat(format);
            event.SetDataSize(bytes.size());
            event.SetDataBuffer(bytes.data());
            list->ProcessWindowEvent(event);
            if (!event.IsAllowed())
                return false;
        }
        return true;
    }

    static void Menu(CFrmBankEditor& editor, int id)
    {
        ASSERT_TRUE(editor.GetMenuBar()->IsEnabled(id)) << "menu command " << id;
        wxCommandEvent event(wxEVT_MENU, id);
        editor.GetEventHandler()->ProcessEvent(event);
    }

    // The screen, when the run asks for screenshots.
    // (A window manager draws the windows' titles for them.)
    static void Shot(const char* name)
    {
        const char* dir = std::getenv("KETTRO_EDITOR_SHOTS");
        if (dir == nullptr)
            return;
        static const long manager = wxExecute("openbox", wxEXEC_ASYNC);
        (void)manager;
        PumpFor(1500ms);
        wxExecute(wxString::Format("import -window root \"%s/%s.png\"", dir, name), wxEXEC_SYNC);
    }
};

TEST_F(BankEditorMidiTest,
       ProgramsMoveBetweenSlotsAndEditorsUndoAndSaveAsWithHeadersNamingTheirSlot)
{
    int answer = wxID_OK;
    CDialogAnswerer boxes(*m_frame, [&answer](const SShown&) { return answer; });
    CTestEditor* editor = Editor(Bank::eKit, KitArchive("Kit Bank B.kxr_kitbank", {0, 1, 2, 3}, 0));
    CTestEditor* other = Editor(Bank::eKit);
    editor->SetPosition(wxPoint(0, 0));
    other->SetPosition(wxPoint(editor->GetSize().x + 10, 0));
    const wxString moved = editor->GetCell(2, CFrmBankEditor::eColChecksum);
    ASSERT_FALSE(moved.empty());
    EXPECT_EQ(editor->GetCell(10, CFrmBankEditor::eColEmpty), "empty");
    EXPECT_EQ(editor->GetTitle(), "Kit Bank B.kxr_kitbank - Bank Editor");

    // Within the editor: a move.
    ASSERT_TRUE(Drag(*editor, {2}, *editor, 10));
    EXPECT_EQ(editor->GetCell(10, CFrmBankEditor::eColChecksum), moved);
    EXPECT_EQ(editor->GetCell(2, CFrmBankEditor::eColEmpty), "empty");
    EXPECT_EQ(editor->GetSelectedSlots(), (std::vector<unsigned>{10}));
    EXPECT_EQ(editor->GetTitle(), "*Kit Bank B.kxr_kitbank - Bank Editor");

    // To another editor: a copy; the first keeps its program.
    ASSERT_TRUE(Drag(*editor, {0, 1}, *other, 20));
    EXPECT_EQ(other->GetCell(20, CFrmBankEditor::eColChecksum),
              editor->GetCell(0, CFrmBankEditor::eColChecksum));
    EXPECT_EQ(other->GetCell(21, CFrmBankEditor::eColChecksum),
              editor->GetCell(1, CFrmBankEditor::eColChecksum));
    EXPECT_EQ(editor->GetCell(0, CFrmBankEditor::eColEmpty), "");
    Shot("editor");

    // A drum is refused by a kit bank, and nothing changes.
    const wxString drum = m_strFolder + "/Drum 004.kxrd";
    WriteBytes(drum.ToStdString(), MakeBin({"kxrd", 0, 4, 1, Bytes(120, 7)}));
    EXPECT_FALSE(DropFiles(*other, wxArrayString(1, &drum), 5));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].message,
              "A Drum cannot go into a Kit bank: kits and drums never mix.");
    EXPECT_EQ(other->GetCell(5, CFrmBankEditor::eColEmpty), "empty");
    // A kit file lands.
    const wxString kit = m_strFolder + "/Kit 033.kxrk";
    WriteBytes(kit.ToStdString(), MakeBin({"kxrk", 0, 33, 2, KitBody(99)}));
    ASSERT_TRUE(DropFiles(*other, wxArrayString(1, &kit), 5));
    EXPECT_EQ(other->GetCell(5, CFrmBankEditor::eColVersion), "2");

    // Undo in the first editor brings the program back to its slot; redo moves it again.
    Menu(*editor, wxID_UNDO);
    EXPECT_EQ(editor->GetCell(2, CFrmBankEditor::eColChecksum), moved);
    EXPECT_EQ(editor->GetCell(10, CFrmBankEditor::eColEmpty), "empty");
    EXPECT_EQ(editor->GetTitle(), "Kit Bank B.kxr_kitbank - Bank Editor");
    Menu(*editor, wxID_REDO);
    EXPECT_EQ(editor->GetCell(10, CFrmBankEditor::eColChecksum), moved);

    // Save As writes a new archive: the moved program under its new slot, headed by it.
    editor->savePath = m_strFolder + "/arranged.kxr_kitbank";
    Menu(*editor, wxID_SAVEAS);
    EXPECT_EQ(editor->GetTitle(), "arranged.kxr_kitbank - Bank Editor");
    std::vector<std::pair<std::string, Bytes>> entries;
    ASSERT_TRUE(ReadZip(editor->savePath.ToStdString(), &entries));
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const auto& entry : entries)
        names.push_back(entry.first);
    EXPECT_EQ(names, (std::vector<std::string>{"Kit 000.kxrk", "Kit 001.kxrk", "Kit 003.kxrk",
                                               "Kit 010.kxrk"}));
    SBinFile header;
    std::string why;
    ASSERT_TRUE(ParseBin(entries.back().second, &header, &why)) << why;
    EXPECT_EQ(header.entry, 10u);
    EXPECT_EQ(header.body, KitBody(2));
    EXPECT_EQ(boxes.shown.size(), 1u) << "no other box: " << boxes.shown.back().message;

    // Closing an editor with changes asks first; Cancel keeps it open.
    answer = wxID_CANCEL;
    EXPECT_FALSE(other->Close());
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].message, "Save changes to New Kit Bank?");
    editor->Destroy();
    other->Destroy();
}

// Compare With opens the other bank beside and marks the differing slots in both, and the marks
// follow the edits; the history of a slot offers the backup's program, which restores it.
TEST_F(BankEditorMidiTest, CompareWithMarksTheSlotsThatDifferAndHistoryRestoresTheBackupsProgram)
{
    CDialogAnswerer boxes(*m_frame, [](const SShown&) { return wxID_OK; });
    // A backup of Kit Bank B from before: other programs in slots 0 to 2, and nothing in 3.
    const wxString backups = MakeFolder("backups");
    const wxString dated = MakeFolder("backups/2026-12-01");
    const wxString backup = KitArchive("Kit Bank B.kxr_kitbank", {0, 1, 2}, 50);
    ASSERT_TRUE(wxRenameFile(backup, dated + "/Kit Bank B.kxr_kitbank"));
    wxConfigBase::Get()->Write("/Backup/Folder", backups);

    CTestEditor* editor = Editor(Bank::eKit, KitArchive("Kit Bank B.kxr_kitbank", {0, 1, 2, 3}, 0));
    editor->SetPosition(wxPoint(0, 0));
    editor->comparePath = dated + "/Kit Bank B.kxr_kitbank";
    Menu(*editor, editor->GetMenuBar()->FindMenuItem("File", "Compare With..."));
    CFrmBankEditor* other = CFrmBankEditor::S_Editors().back();
    ASSERT_NE(other, editor);
    PumpPending();
    EXPECT_EQ(editor->GetDifferingSlots(), (std::vector<unsigned>{0, 1, 2, 3}));
    EXPECT_EQ(other->GetDifferingSlots(), editor->GetDifferingSlots());
    // Each table from its own side.
    const struct
    {
        unsigned slot;
        const char* here;
        const char* there;
    } marks[] = {{0, "changed", "changed"}, {3, "only here", "only there"}, {4, "", ""}};
    for (const auto& mark : marks)
    {
        SCOPED_TRACE(mark.slot);
        EXPECT_EQ(editor->GetCell(mark.slot, CFrmBankEditor::eColDiffers), mark.here);
        EXPECT_EQ(other->GetCell(mark.slot, CFrmBankEditor::eColDiffers), mark.there);
    }

    // The backup's program dragged over: that slot no longer differs, in either.
    ASSERT_TRUE(Drag(*other, {0}, *editor, 0));
    EXPECT_EQ(editor->GetDifferingSlots(), (std::vector<unsigned>{1, 2, 3}));
    EXPECT_EQ(other->GetCell(0, CFrmBankEditor::eColDiffers), "");
    Shot("compare");

    // Slot 1 held the backup's program before; restoring it makes slot 1 the same too.
    const std::vector<History::SEntry> history = editor->GetHistory(1);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_FALSE(history[0].bSafetyCopy);
    EXPECT_EQ(Bytes(history[0].program.data), KitBody(51));
    ASSERT_TRUE(editor->RestoreFromHistory(1, history[0]));
    EXPECT_EQ(editor->GetDifferingSlots(), (std::vector<unsigned>{2, 3}));
    Menu(*editor, wxID_UNDO);
    EXPECT_EQ(editor->GetDifferingSlots(), (std::vector<unsigned>{1, 2, 3}));
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().message;
    other->Destroy();
    editor->Destroy();
}

TEST_F(BankEditorMidiTest, SendSelectedWritesTheSelectedSlotsOfTheInstrumentAndNoOther)
{
    Sim::CSimulator& sim = *m_pSim;
    std::vector<std::optional<Sim::SProgram>> before;
    for (unsigned slot = 0; slot < 50; ++slot)
        before.push_back(sim.GetInstrument().GetProgram(Sim::EKind::eKit, 0, slot));

    CTestEditor* editor =
        Editor(Bank::eKit, KitArchive("gathered.kxr_kitbank", {3, 7, 8, 30}, 100));
    editor->SelectSlots({3, 7});
    // The Send dialog is confirmed as it comes (Bank A, safety copy and verify on).
    // The bank chooser of Get Selected (a list) is confirmed too.
    CDialogAnswerer answerer(*m_frame, [](const SShown& s)
                             { return s.kind == "other" ? int(wxID_OK) : Confirm(s); });
    Menu(*editor, editor->GetMenuBar()->FindMenuItem("File", "Send Selected..."));
    ASSERT_TRUE(PumpUntil([this] { return Status().Contains("sent to Bank A"); }, 60s)) << Status();
    EXPECT_EQ(Status(), "2 Kits sent to Bank A and verified.");
    ASSERT_FALSE(answerer.shown.empty());
    EXPECT_EQ(answerer.shown[0].kind, "send");
    EXPECT_EQ(answerer.shown.size(), 1u) << "no question about the slots left out";

    for (unsigned slot = 0; slot < 50; ++slot)
    {
        SCOPED_TRACE(slot);
        const auto now = sim.GetInstrument().GetProgram(Sim::EKind::eKit, 0, slot);
        if (slot == 3 || slot == 7)
        {
            ASSERT_TRUE(now.has_value());
            EXPECT_EQ(Bytes(now->data.begin(), now->data.begin() + 247),
                      KitBody(static_cast<unsigned char>(slot + 100)));
        }
        else
            EXPECT_EQ(now, before[slot]);
    }

    // Compare With Drum: the slots just sent are the same there, the editor's others differ.
    Menu(*editor, editor->GetMenuBar()->FindMenuItem("File", "Compare With Drum..."));
    ASSERT_EQ(answerer.shown.size(), 2u);
    EXPECT_EQ(answerer.shown[1].title, "Bank Editor");
    ASSERT_TRUE(PumpUntil([&] { return !editor->GetDifferingSlots().empty(); }, 30s)) << Status();
    const std::vector<unsigned> differing = editor->GetDifferingSlots();
    for (const unsigned slot : {3u, 7u, 8u, 30u})
    {
        const bool sent = slot == 3 || slot == 7;
        EXPECT_EQ(std::count(differing.begin(), differing.end(), slot), sent ? 0 : 1) << slot;
        EXPECT_EQ(editor->GetCell(slot, CFrmBankEditor::eColDiffers).empty(), sent) << slot;
    }

    // Get Selected brings a slot of the bank back into the editor (Bank A, as chosen first).
    editor->SelectSlots({3});
    Menu(*editor, wxID_DELETE);
    ASSERT_EQ(editor->GetCell(3, CFrmBankEditor::eColEmpty), "empty");
    editor->SelectSlots({3});
    Menu(*editor, editor->GetMenuBar()->FindMenuItem("File", "Get Selected From Drum..."));
    ASSERT_EQ(answerer.shown.size(), 3u);
    EXPECT_EQ(answerer.shown[2].kind, "other");
    // An edit ends the marks of the comparison, which held for the bank as it was.
    EXPECT_TRUE(editor->GetDifferingSlots().empty());
    ASSERT_TRUE(
        PumpUntil([&] { return editor->GetCell(3, CFrmBankEditor::eColEmpty).empty(); }, 30s))
        << Status();
    EXPECT_EQ(editor->GetCell(3, CFrmBankEditor::eColVersion), "1");
    Menu(*editor, wxID_UNDO);
    EXPECT_EQ(editor->GetCell(3, CFrmBankEditor::eColEmpty), "empty");
    editor->Destroy();
}
} // namespace

namespace
{
// Answers the bank-file view as answer does (which may select rows and choose in it first), and
// every other dialog that follows with others (0: Send in the Send dialog; wxID_OK in the bank
// chooser).
class CViewAnswers : public wxModalDialogHook
{
public:
    CViewAnswers(std::function<int(CDialogBankView&)> answer, int others)
        : m_answer(std::move(answer)), m_nOthers(others)
    {
        Register();
    }
    ~CViewAnswers() override { Unregister(); }

    std::vector<wxString> titles;

    // Selects the rows of the view's table.
    static void SelectRows(CDialogBankView& view, const std::vector<int>& rows)
    {
        for (wxWindow* child : view.GetChildren())
            if (auto* list = dynamic_cast<wxDataViewListCtrl*>(child))
                for (const int row : rows)
                    list->SelectRow(static_cast<unsigned>(row));
    }

protected:
    int Enter(wxDialog* dialog) override
    {
        titles.push_back(dialog->GetTitle());
        auto* view = dynamic_cast<CDialogBankView*>(dialog);
        return view == nullptr ? m_nOthers : m_answer(*view);
    }
    void Exit(wxDialog*) override {}

private:
    std::function<int(CDialogBankView&)> m_answer;
    int m_nOthers;
};

TEST_F(BankEditorMidiTest, SendSelectedOfTheBankFileViewWritesOnlyTheSelectedSlots)
{
    Sim::CSimulator& sim = *m_pSim;
    std::vector<std::optional<Sim::SProgram>> before;
    for (unsigned slot = 0; slot < 50; ++slot)
        before.push_back(sim.GetInstrument().GetProgram(Sim::EKind::eKit, 0, slot));

    std::vector<unsigned> selected; // the view's selected slots when it ended
    CViewAnswers hook(
        [&](CDialogBankView& view)
        {
            CViewAnswers::SelectRows(view, {1});
            selected = view.GetSelectedSlots();
            return CDialogBankView::s_kSendSelected;
        },
        0);
    m_frame->ViewBankFile(KitArchive("viewed.kxr_kitbank", {8, 30}, 200));
    EXPECT_EQ(selected, (std::vector<unsigned>{30}));
    ASSERT_TRUE(PumpUntil([this] { return Status().Contains("sent to Bank A"); }, 60s)) << Status();
    EXPECT_EQ(Status(), "1 Kit sent to Bank A and verified.");
    EXPECT_EQ(hook.titles.size(), 2u) << "the view, the Send dialog and nothing more";
    for (unsigned slot = 0; slot < 50; ++slot)
    {
        SCOPED_TRACE(slot);
        const auto now = sim.GetInstrument().GetProgram(Sim::EKind::eKit, 0, slot);
        if (slot == 30)
        {
            ASSERT_TRUE(now.has_value());
            EXPECT_EQ(Bytes(now->data.begin(), now->data.begin() + 247), KitBody(230));
        }
        else
            EXPECT_EQ(now, before[slot]);
    }
}

// Get Selected of the view fetches the selected slot of the chosen bank into the file, opened
// in an editor, and leaves the instrument and the other slots as they were.
TEST_F(BankEditorMidiTest, GetSelectedOfTheBankFileViewFetchesTheSelectedSlotIntoTheEditor)
{
    Sim::CSimulator& sim = *m_pSim;
    // The first slot of the instrument's Bank A that holds a program, in a file beside slot 49.
    unsigned slot = 0;
    while (slot < 49 && !sim.GetInstrument().GetProgram(Sim::EKind::eKit, 0, slot))
        ++slot;
    ASSERT_LT(slot, 49u);
    const auto held = sim.GetInstrument().GetProgram(Sim::EKind::eKit, 0, slot);
    CViewAnswers hook(
        [](CDialogBankView& view)
        {
            CViewAnswers::SelectRows(view, {0});
            return CDialogBankView::s_kGetSelected;
        },
        wxID_OK);
    m_frame->ViewBankFile(KitArchive("viewed.kxr_kitbank", {slot, 49}, 200));
    ASSERT_EQ(hook.titles.size(), 2u) << "the view and the bank chooser";
    ASSERT_FALSE(CFrmBankEditor::S_Editors().empty());
    CFrmBankEditor* editor = CFrmBankEditor::S_Editors().back();
    ASSERT_TRUE(PumpUntil([&] { return editor->GetBank().IsModified(); }, 30s)) << Status();
    const Bank::CBankEdit::Slot& fetched = editor->GetBank().GetSlot(slot);
    ASSERT_TRUE(fetched.has_value());
    EXPECT_EQ(Bytes(fetched->data.begin(), fetched->data.begin() + 247),
              Bytes(held->data.begin(), held->data.begin() + 247));
    EXPECT_EQ(Bytes(editor->GetBank().GetSlot(49)->data), KitBody(249));
    EXPECT_EQ(sim.GetInstrument().GetProgram(Sim::EKind::eKit, 0, slot), held);
    editor->Destroy();
}

// Compare With of the view opens the file and the other side by side in editors, the differing
// slots marked; a date of a slot's history restores that program into the file's editor.
TEST_F(BankEditorMidiTest, CompareWithOfTheBankFileViewShowsBothFilesSideBySideMarked)
{
    const wxString viewed = KitArchive("viewed.kxr_kitbank", {0, 1, 2}, 0);
    // The other file: slot 0 the same, slot 1 another program, slot 2 empty.
    const wxString other = m_strFolder + "/other.kxr_kitbank";
    ASSERT_TRUE(
        MakeZip(other.ToStdString(), {{"Kit 000.kxrk", MakeBin({"kxrk", 0, 0, 1, KitBody(0)})},
                                      {"Kit 001.kxrk", MakeBin({"kxrk", 0, 1, 1, KitBody(77)})}}));
    CViewAnswers compare(
        [&](CDialogBankView& view)
        {
            view.ChooseCompare(other);
            return CDialogBankView::s_kCompareWith;
        },
        wxID_OK);
    const size_t before = CFrmBankEditor::S_Editors().size();
    m_frame->ViewBankFile(viewed);
    const std::vector<CFrmBankEditor*>& editors = CFrmBankEditor::S_Editors();
    ASSERT_EQ(editors.size(), before + 2);
    CFrmBankEditor& mine = *editors[before];
    CFrmBankEditor& theirs = *editors[before + 1];
    EXPECT_EQ(mine.GetBank().GetPath(), viewed);
    EXPECT_EQ(theirs.GetBank().GetPath(), other);
    EXPECT_EQ(mine.GetDifferingSlots(), (std::vector<unsigned>{1, 2}));
    EXPECT_EQ(mine.GetCell(2, CFrmBankEditor::eColDiffers), "only here");
    EXPECT_EQ(theirs.GetCell(1, CFrmBankEditor::eColDiffers), "changed");
    EXPECT_GT(theirs.GetPosition().x, mine.GetPosition().x) << "side by side";
    Shot("view-compare");
    theirs.Destroy();
    mine.Destroy();
}

// A date of a slot's history, chosen in the view, restores that program into the file opened in
// an editor, as one undo step.
TEST_F(BankEditorMidiTest, HistoryOfASlotOfTheBankFileViewRestoresIntoTheEditorAsOneStep)
{
    const wxString backups = MakeFolder("backups");
    const wxString dated = MakeFolder("backups/2026-12-01");
    const wxString backup = KitArchive("Kit Bank B.kxr_kitbank", {0, 1}, 50);
    ASSERT_TRUE(wxRenameFile(backup, dated + "/Kit Bank B.kxr_kitbank"));
    wxConfigBase::Get()->Write("/Backup/Folder", backups);
    const wxString viewed = KitArchive("Kit Bank B.kxr_kitbank", {0, 1, 2}, 0);

    wxString submenu;
    wxString date;
    CViewAnswers hook(
        [&](CDialogBankView& view)
        {
            std::unique_ptr<wxMenu> menu = view.SlotMenu(1);
            for (const wxMenuItem* item : menu->GetMenuItems())
                if (item->IsSubMenu() && item->GetSubMenu()->GetMenuItemCount() == 1)
                {
                    submenu = item->GetItemLabelText();
                    const wxMenuItem* entry = item->GetSubMenu()->FindItemByPosition(0);
                    date = entry->GetItemLabelText();
                    menu->SendEvent(entry->GetId());
                }
            return CDialogBankView::s_kRestore;
        },
        wxID_OK);
    m_frame->ViewBankFile(viewed);
    EXPECT_EQ(submenu, "History of Kit 001");
    EXPECT_TRUE(date.Contains("Kit Bank B.kxr_kitbank")) << date;
    ASSERT_FALSE(CFrmBankEditor::S_Editors().empty());
    CFrmBankEditor* editor = CFrmBankEditor::S_Editors().back();
    EXPECT_EQ(editor->GetBank().GetPath(), viewed);
    EXPECT_EQ(Bytes(editor->GetBank().GetSlot(1)->data), KitBody(51));
    EXPECT_EQ(Bytes(editor->GetBank().GetSlot(0)->data), KitBody(0)) << "that slot alone";
    ASSERT_TRUE(editor->GetMenuBar()->IsEnabled(wxID_UNDO));
    Menu(*editor, wxID_UNDO);
    EXPECT_EQ(Bytes(editor->GetBank().GetSlot(1)->data), KitBody(1));
    EXPECT_FALSE(editor->GetBank().IsModified());
    editor->Destroy();
}
} // namespace
