// The port dialog and the factory under Xvfb, over a private JACK server with two peers.
#include "JackServer.h"
#include "MidiPeer.h"
#include "MidiTestSupport.h"
#include "ScratchDir.h"
#include "WxTest.h"

#include "Oskel/MIDI/PortDialog.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/listbox.h>
#include <wx/stattext.h>

#include <functional>

using namespace Oskel::MIDI;
using namespace Kettro::Test;
using namespace std::chrono_literals;

namespace
{

// Initialising this constant registers the environments before the tests run. The GUI kind is
// needed because the tests here open a real dialog.
const bool g_midiService = UseMidiService("kettro-dlg", CWxEnvironment::eGui);

// What the dialog showed when it came up.
struct SShown
{
    bool bFound = false;
    wxString title;
    wxArrayString inputs, outputs;
    int inSelection = wxNOT_FOUND;
    int outSelection = wxNOT_FOUND;
};

// The peers are members, so their ports exist before SetUp and before a dialog lists them.
// TearDown deletes the configuration while m_dir still exists, which matters because wxFileConfig
// writes pending changes when it is destroyed.
class PortDialog : public ::testing::Test
{
protected:
    CMidiPeer m_peer{"kettro-peer"};
    CMidiPeer m_other{"kettro-other"};
    CEventRecorder m_recorder;
    wxFileConfig* m_pConfig = nullptr; // owned by wxConfigBase while installed
    Kettro::Test::CScratchDir m_dir;

    void SetUp() override
    {
        m_pConfig =
            new wxFileConfig("Kettro Manager", "Velmar", Kettro::Test::Wx(m_dir / "config.ini"),
                             wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
        // Set returns the configuration installed before, and the caller then owns it, hence the
        // delete. TearDown uses the same call with null to destroy m_pConfig.
        delete wxConfigBase::Set(m_pConfig);
    }
    void TearDown() override { delete wxConfigBase::Set(nullptr); }

    // Runs OpenDialog; once the dialog is up, records what it shows, lets act choose and ends
    // it with the button of that id (wxID_OK or wxID_CANCEL).
    std::unique_ptr<CStream> RunDialog(SShown& shown, const std::function<void(CDlgMIDI&)>& act,
                                       int button)
    {
        // OpenDialog blocks in the dialog's modal loop, so the driver has to be queued first; it
        // then runs from that loop. shown is captured by reference and must outlive the call.
        wxTheApp->CallAfter([&shown, act, button] { Drive(shown, act, button, 0); });
        return CFactory::Get().OpenDialog(&m_recorder, 7);
    }

    // Polls from the event loop until the dialog is modal, then records, acts and presses the
    // button. It is static and takes all it needs as arguments, so that a test can also queue it
    // around its own OpenDialog call.
    static void Drive(SShown& shown, const std::function<void(CDlgMIDI&)>& act, int button,
                      int tries)
    {
        // wxDynamicCast gives null for a missing window as well as for one of another class, so
        // both cases lead to another try.
        auto* pDlg = wxDynamicCast(wxWindow::FindWindowById(10000), CDlgMIDI);
        if (pDlg == nullptr || !pDlg->IsModal())
        {
            // Tries 0 to 499 queue the next one and try 500 gives up. bFound then stays false,
            // which the tests check before they look at anything else in shown.
            if (tries < 500)
                wxTheApp->CallAfter([&shown, act, button, tries]
                                    { Drive(shown, act, button, tries + 1); });
            return;
        }
        shown.bFound = true;
        shown.title = pDlg->GetTitle();
        // The lists and selections are copied before act runs, so shown holds the initial state
        // whatever act changes later.
        shown.inputs = pDlg->GetInputList()->GetStrings();
        shown.outputs = pDlg->GetOutputList()->GetStrings();
        shown.inSelection = pDlg->GetInputList()->GetSelection();
        shown.outSelection = pDlg->GetOutputList()->GetSelection();
        if (act)
            act(*pDlg);
        // ProcessEvent calls the handler directly instead of queueing the click, so the button's
        // work is started before Drive returns.
        wxCommandEvent click(wxEVT_BUTTON, button);
        click.SetEventObject(pDlg->FindWindow(button));
        pDlg->GetEventHandler()->ProcessEvent(click);
    }

    // Puts a choice into the installed configuration, as an earlier accepted dialog would have
    // left it. 8 and 2048 are the buffer count and buffer size, which these tests don't vary.
    void Store(const wxString& in, const wxString& out)
    {
        CStreamSpec(in, out, 8, 2048).ConfigWrite();
        m_pConfig->Flush();
    }
};

// Names in device-number order, read straight from the device classes, so that the dialog's lists
// can be checked against an independent source.
wxArrayString Devices(bool bInput)
{
    wxArrayString names;
    const unsigned n = bInput ? CMIDIIn::GetNumDevs() : CMIDIOut::GetNumDevs();
    for (unsigned i = 0; i < n; ++i)
    {
        CMIDICapsBase caps;
        EXPECT_TRUE(bInput ? CMIDIIn::GetDevCaps(i, &caps) : CMIDIOut::GetDevCaps(i, &caps));
        names.Add(caps.GetName());
    }
    return names;
}

} // namespace

TEST_F(PortDialog, ListsStartWithDisabledAndCancelStoresNothing)
{
    SShown shown;
    auto stream = RunDialog(shown, nullptr, wxID_CANCEL);
    ASSERT_TRUE(shown.bFound);
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(shown.title, "MIDI Interfaces");

    wxArrayString inputs = Devices(true);
    // Row 0 is the disabled entry, so device number i is expected in row i + 1.
    inputs.Insert("<Disabled>", 0);
    wxArrayString outputs = Devices(false);
    outputs.Insert("<Disabled>", 0);
    // Comparing whole arrays checks the order too, not just that each name is present.
    EXPECT_EQ(shown.inputs, inputs);
    EXPECT_EQ(shown.outputs, outputs);
    // The equality above would also hold if the peers were missing from both sides; these lines
    // rule that out.
    EXPECT_NE(shown.inputs.Index(m_peer.GetSourceName()), wxNOT_FOUND);
    EXPECT_NE(shown.inputs.Index(m_other.GetSourceName()), wxNOT_FOUND);
    EXPECT_NE(shown.outputs.Index(m_peer.GetDestinationName()), wxNOT_FOUND);

    // An empty store: nothing preselected, and nothing written by Cancel.
    EXPECT_EQ(shown.inSelection, wxNOT_FOUND);
    EXPECT_EQ(shown.outSelection, wxNOT_FOUND);
    // HasEntry is also true for a key with an empty value, so false shows that the key was not
    // written at all.
    EXPECT_FALSE(m_pConfig->HasEntry("/MIDI/In/Name"));
    EXPECT_FALSE(m_pConfig->HasEntry("/MIDI/In/BufferCnt"));
    EXPECT_FALSE(m_pConfig->HasEntry("/MIDI/Out/Name"));
}

TEST_F(PortDialog, FirstStartGivesAStreamThatIsNotOpen)
{
    // With nothing stored the result is still a stream object, so a caller has to ask IsOpen; a
    // null check does not tell whether a port was opened.
    auto stream = CFactory::Get().OpenRegistry(&m_recorder, 7);
    ASSERT_NE(stream, nullptr);
    EXPECT_FALSE(stream->IsOpen());
    EXPECT_EQ(m_pConfig->GetPath(), "") << "the store's current group is left alone";
}

TEST_F(PortDialog, StoredNamesArePreselectedRegardlessOfCaseButOpenedOnlyWhenExact)
{
    // The input is stored in upper case and the output as it stands, so one dialog covers both the
    // inexact and the exact match.
    Store(wxString(m_peer.GetSourceName()).Upper(), m_other.GetDestinationName());
    SShown shown;
    RunDialog(shown, nullptr, wxID_CANCEL);
    ASSERT_TRUE(shown.bFound);
    // Index compares case-sensitively by default, so this finds the row with the port's real
    // spelling, and the upper-case stored name must have selected that row.
    EXPECT_EQ(shown.inSelection, shown.inputs.Index(m_peer.GetSourceName()));
    EXPECT_EQ(shown.outSelection, shown.outputs.Index(m_other.GetDestinationName()));

    // The output is disabled this time, so the input name with the wrong case is the only port
    // that could open the stream.
    Store(wxString(m_peer.GetSourceName()).Upper(), "<Disabled>");
    auto stream = CFactory::Get().OpenRegistry(&m_recorder, 7);
    ASSERT_NE(stream, nullptr);
    EXPECT_FALSE(stream->IsOpen());
}

TEST_F(PortDialog, OkStoresTheChoiceAndOpenRegistryReopensIt)
{
    const wxString destination = m_peer.GetDestinationName();
    SShown shown;
    auto stream = RunDialog(
        shown,
        [&](CDlgMIDI& dlg)
        {
            // Both lists are set explicitly because the empty configuration preselects nothing.
            dlg.GetInputList()->SetSelection(0); // "<Disabled>"
            dlg.GetOutputList()->SetStringSelection(destination);
        },
        wxID_OK);
    ASSERT_TRUE(shown.bFound);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->IsOpen());
    EXPECT_EQ(m_pConfig->Read("/MIDI/In/Name"), "<Disabled>");
    EXPECT_EQ(m_pConfig->Read("/MIDI/Out/Name"), destination);
    EXPECT_EQ(m_pConfig->GetPath(), "") << "the store's current group is left alone";

    // The stream has an output only: it sends, and what the peer sends is not received.
    CSysEx message = MakeMessage(12);
    // A result of 1 or more counts as the message being accepted; that it really went out is
    // checked at the peer below.
    EXPECT_GE(stream->SendSysExAsync(message, nullptr), 1);
    Bytes received;
    ASSERT_TRUE(m_peer.WaitReceived(received));
    // The 12 bytes are F0, ten payload bytes and F7.
    EXPECT_EQ(received.size(), 12u);
    // The first stream is destroyed before the reopening, so the second message can only travel
    // through the stream made from the stored names.
    stream.reset();

    auto reopened = CFactory::Get().OpenRegistry(&m_recorder, 7);
    ASSERT_NE(reopened, nullptr);
    EXPECT_TRUE(reopened->IsOpen());
    EXPECT_GE(reopened->SendSysExAsync(message, nullptr), 1);
    ASSERT_TRUE(m_peer.WaitReceived(received));
    EXPECT_EQ(received.size(), 12u);
}

TEST_F(PortDialog, OkWithNothingSelectedStoresEmptyNames)
{
    SShown shown;
    // No act is given and nothing was preselected, so OK is pressed with both lists unselected.
    // That still gives a stream, but one that is not open.
    auto stream = RunDialog(shown, nullptr, wxID_OK);
    ASSERT_TRUE(shown.bFound);
    ASSERT_NE(stream, nullptr);
    EXPECT_FALSE(stream->IsOpen());
    EXPECT_TRUE(m_pConfig->HasEntry("/MIDI/In/Name"));
    // The default "x" would come back for a missing key, so an empty result proves that an empty
    // name was stored.
    EXPECT_EQ(m_pConfig->Read("/MIDI/In/Name", "x"), "");
    EXPECT_EQ(m_pConfig->Read("/MIDI/Out/Name", "x"), "");
}

namespace
{
// A finder that answers when the test says so.
class CHeldFinder : public IPortFinder
{
public:
    // Only keeps the callback and returns, so the dialog stays in its searching state until the
    // test calls pending itself.
    void Find(DoneFn done) override
    {
        ++finds;
        pending = std::move(done);
    }
    // Dropping the callback means that a cancelled search can no longer report to the dialog.
    void Cancel() override { pending = nullptr; }

    int finds = 0;
    DoneFn pending;
};
} // namespace

TEST_F(PortDialog, ListsFollowPortsThatComeAndGoAndKeepTheSelection)
{
    const wxString kept = m_other.GetDestinationName();
    wxArrayString grown, shrunk;
    int keptAfterGrow = wxNOT_FOUND, keptAfterShrink = wxNOT_FOUND;
    // Kept outside the lambda because the late peer is gone by the time its name is looked up in
    // the recorded lists.
    wxString lateSource;
    SShown shown;
    RunDialog(
        shown,
        [&](CDlgMIDI& dlg)
        {
            dlg.GetOutputList()->SetStringSelection(kept);
            EXPECT_FALSE(dlg.RefreshLists()); // nothing changed
            {
                // The inner block bounds the peer's life: its ports exist for the first refresh
                // and are gone, through its destructor, before the second.
                CMidiPeer late("kettro-late");
                lateSource = late.GetSourceName();
                EXPECT_TRUE(dlg.RefreshLists());
                grown = dlg.GetInputList()->GetStrings();
                keptAfterGrow = dlg.GetOutputList()->GetSelection();
            }
            EXPECT_TRUE(dlg.RefreshLists());
            shrunk = dlg.GetInputList()->GetStrings();
            keptAfterShrink = dlg.GetOutputList()->GetSelection();
            // A selection is only a row number, and rows can move when the list is rebuilt, so the
            // text in that row is compared as well.
            EXPECT_EQ(dlg.GetOutputList()->GetString(static_cast<unsigned>(keptAfterShrink)), kept);
        },
        wxID_CANCEL);
    ASSERT_TRUE(shown.bFound);
    EXPECT_NE(grown.Index(lateSource), wxNOT_FOUND);
    EXPECT_EQ(shrunk.Index(lateSource), wxNOT_FOUND);
    // shown.inputs was recorded before the late peer appeared, so equality means the list is back
    // to where it began.
    EXPECT_EQ(shrunk, shown.inputs);
    EXPECT_NE(keptAfterGrow, wxNOT_FOUND);
    EXPECT_NE(keptAfterShrink, wxNOT_FOUND);
}

TEST_F(PortDialog, FindDrumSelectsThePairFoundAndSaysWhatWasFound)
{
    CHeldFinder finder;
    SPortDialogOptions options;
    // The options hold a plain pointer, so finder has to live until OpenDialog returns.
    options.pFinder = &finder;
    const wxString in = m_peer.GetSourceName();
    const wxString out = m_other.GetDestinationName();
    wxString noteWhileFinding, noteFound, noteNone;
    bool findShown = false;
    int inSel = wxNOT_FOUND, outSel = wxNOT_FOUND;
    SShown shown;
    // RunDialog passes no options, so this test queues Drive itself, starting at try 0, and calls
    // OpenDialog with the finder below.
    wxTheApp->CallAfter(
        [&]
        {
            Drive(
                shown,
                [&](CDlgMIDI& dlg)
                {
                    wxWindow* find = dlg.FindWindow(CDlgMIDI::s_kIdFind);
                    findShown = find != nullptr && find->IsShown();
                    wxCommandEvent click(wxEVT_BUTTON, CDlgMIDI::s_kIdFind);
                    // The click is handled before this call returns, so the note can be read at
                    // once and finder.pending is already set.
                    dlg.GetEventHandler()->ProcessEvent(click);
                    noteWhileFinding = dlg.GetNote()->GetLabelText();
                    // A failed ASSERT leaves only this lambda; Drive then still presses OK, so the
                    // dialog does not stay open.
                    ASSERT_TRUE(finder.pending);
                    // The callback is moved out before it is called, so a Find or Cancel made
                    // while it runs cannot destroy the function being executed.
                    IPortFinder::DoneFn done = std::move(finder.pending);
                    done(in, out, "Found the drum: software 2.60 build 129.");
                    noteFound = dlg.GetNote()->GetLabelText();
                    inSel = dlg.GetInputList()->GetSelection();
                    outSel = dlg.GetOutputList()->GetSelection();
                    // The second search reports empty names, which must change the note but not
                    // the selection.
                    dlg.GetEventHandler()->ProcessEvent(click);
                    done = std::move(finder.pending);
                    done(wxEmptyString, wxEmptyString, "No drum answered.");
                    noteNone = dlg.GetNote()->GetLabelText();
                },
                wxID_OK, 0);
        });
    auto stream = CFactory::Get().OpenDialog(&m_recorder, 7, options);
    ASSERT_TRUE(shown.bFound);
    EXPECT_TRUE(findShown);
    EXPECT_EQ(finder.finds, 2);
    EXPECT_NE(noteWhileFinding.Find("Looking for the drum"), wxNOT_FOUND);
    EXPECT_NE(noteFound.Find("software 2.60 build 129"), wxNOT_FOUND);
    // The input belongs to one peer and the output to the other, so the two lists must have been
    // set separately from the names reported.
    EXPECT_NE(inSel, wxNOT_FOUND);
    EXPECT_NE(outSel, wxNOT_FOUND);
    // A search that finds nothing keeps the pair selected before; OK stores it.
    EXPECT_NE(noteNone.Find("No drum answered."), wxNOT_FOUND);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(m_pConfig->Read("/MIDI/In/Name"), in);
    EXPECT_EQ(m_pConfig->Read("/MIDI/Out/Name"), out);
}
